// Declarations and member maps of the sampler-dependent families, for the
// table sources. Each family expands to declarations of its entry points and
// a function from sampler index to entry point (null where it has none).
#pragma once

#include "frame/tables.h"

#define IMG_FLOAT_FAMILY(stem, nearest_built, linear_built)                               \
  IMG_WHEN(nearest_built, IMG_NEAREST_SETTINGS(IMG_TABLE_DECL, stem))                     \
  IMG_WHEN(linear_built, IMG_LINEAR_SETTINGS(IMG_TABLE_DECL, stem))                       \
  namespace {                                                                             \
  constexpr Fn m_##stem(unsigned i) {                                                     \
    switch (i) {                                                                          \
      IMG_WHEN(nearest_built, IMG_NEAREST_SETTINGS(IMG_TABLE_CASE, stem))                 \
      IMG_WHEN(linear_built, IMG_LINEAR_SETTINGS(IMG_TABLE_CASE, stem))                   \
      default: break;                                                                     \
    }                                                                                     \
    return nullptr;                                                                       \
  }                                                                                       \
  }

// Span reads: two groups of settings, each with its own flag.
#define IMG_SPAN_FAMILY(stem, built, border_built)                          \
  IMG_WHEN(built, IMG_SPAN_SETTINGS(IMG_TABLE_DECL, stem))                  \
  IMG_WHEN(border_built, IMG_SPAN_BORDER_SETTINGS(IMG_TABLE_DECL, stem))    \
  namespace {                                                               \
  constexpr Fn m_##stem(unsigned i) {                                       \
    switch (i) {                                                            \
      IMG_WHEN(built, IMG_SPAN_SETTINGS(IMG_TABLE_CASE, stem))              \
      IMG_WHEN(border_built, IMG_SPAN_BORDER_SETTINGS(IMG_TABLE_CASE, stem)) \
      default: break;                                                       \
    }                                                                       \
    return nullptr;                                                         \
  }                                                                         \
  }

// Integer-result reads with float coordinates: nearest members only.
#define IMG_INT_RESULT_FAMILY(stem, built) IMG_FLOAT_FAMILY(stem, built, 0)

#define IMG_INT_COORD_FAMILY(stem, built)                                   \
  IMG_WHEN(built, IMG_INTCOORD_SETTINGS(IMG_TABLE_DECL, stem))              \
  namespace {                                                               \
  constexpr Fn m_##stem(unsigned i) {                                       \
    switch (i) {                                                            \
      IMG_WHEN(built, IMG_INTCOORD_SETTINGS(IMG_TABLE_CASE, stem))          \
      default: break;                                                       \
    }                                                                       \
    return nullptr;                                                         \
  }                                                                         \
  }

// A 1D sub-table: the 2D family at every index but the two linear
// clamp-to-border members, which are the 1D family's own.
#define IMG_1D_FAMILY(stem1d, stem2d, built)                                \
  IMG_WHEN(built, IMG_LINEAR_BORDER_SETTINGS(IMG_TABLE_DECL, stem1d))       \
  namespace {                                                               \
  constexpr Fn m_##stem1d(unsigned i) {                                     \
    switch (i) {                                                            \
      IMG_WHEN(built, IMG_LINEAR_BORDER_SETTINGS(IMG_TABLE_CASE, stem1d))   \
      default: break;                                                       \
    }                                                                       \
    if (i == 17 || i == 25) return nullptr;                                 \
    return m_##stem2d(i);                                                   \
  }                                                                         \
  }

// A single-slot entry point; null while not built.
#define IMG_SINGLE(id, stem, built)                      \
  IMG_WHEN(built, IMG_TABLE_SINGLE(id, stem))            \
  namespace {                                            \
  constexpr Fn s_##id() {                                \
    Fn f = nullptr;                                      \
    IMG_WHEN(built, f = t_##id;)                         \
    return f;                                            \
  }                                                      \
  }
