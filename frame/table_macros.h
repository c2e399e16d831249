// Declarations and member maps of the entry-point families, for the table
// sources. A family expands to declarations of its entry points and a
// function from sampler index to entry point (null where it has none).
#pragma once

#include "frame/tables.h"

#define IMG_NO_SETTINGS(X, c)

// A family whose members are the settings of two lists.
#define IMG_FAMILY(stem, list_a, list_b)                \
  list_a(IMG_TABLE_DECL, stem) list_b(IMG_TABLE_DECL, stem) \
  namespace {                                           \
  constexpr Fn m_##stem(unsigned i) {                   \
    switch (i) {                                        \
      list_a(IMG_TABLE_CASE, stem)                      \
      list_b(IMG_TABLE_CASE, stem)                      \
      default: break;                                   \
    }                                                   \
    return nullptr;                                     \
  }                                                     \
  }

// Float-coordinate reads: every nearest and every linear setting.
#define IMG_FLOAT_FAMILY(stem) IMG_FAMILY(stem, IMG_NEAREST_SETTINGS, IMG_LINEAR_SETTINGS)
// Integer-result reads with float coordinates: nearest members only.
#define IMG_INT_RESULT_FAMILY(stem) IMG_FAMILY(stem, IMG_NEAREST_SETTINGS, IMG_NO_SETTINGS)
// Integer-coordinate reads.
#define IMG_INT_COORD_FAMILY(stem) IMG_FAMILY(stem, IMG_INTCOORD_SETTINGS, IMG_NO_SETTINGS)
// Span reads: the group wrappers and clamp-to-edge body, and the
// clamp-to-border bodies.
#define IMG_SPAN_FAMILY(stem) IMG_FAMILY(stem, IMG_SPAN_SETTINGS, IMG_SPAN_BORDER_SETTINGS)

// A 1D sub-table: the 2D family at every index but the two linear
// clamp-to-border members, which are the 1D family's own.
#define IMG_1D_FAMILY(stem1d, stem2d)                           \
  IMG_LINEAR_BORDER_SETTINGS(IMG_TABLE_DECL, stem1d)            \
  namespace {                                                   \
  constexpr Fn m_##stem1d(unsigned i) {                         \
    switch (i) {                                                \
      IMG_LINEAR_BORDER_SETTINGS(IMG_TABLE_CASE, stem1d)        \
      default: break;                                           \
    }                                                           \
    return m_##stem2d(i);                                       \
  }                                                             \
  }

// A single-slot entry point, by its whole name.
#define IMG_SINGLE(name) IMG_TABLE_ENTRY(name)
