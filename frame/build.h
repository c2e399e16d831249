// Per-build configuration. Every library source is compiled three times, once
// with each of IMG_BUILD_SSE3, IMG_BUILD_SSE41 and IMG_BUILD_AVX10 defined.
// All build code lives in the namespace IMG_NS so that no inline function or
// template instantiation can be shared between builds by the linker.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#if defined(IMG_BUILD_SSE3)
#define IMG_NS isa_sse3
#define IMG_BUILD_NAME "SSE3"
#define IMG_SSE41 0
#define IMG_AVX 0
#elif defined(IMG_BUILD_SSE41)
#define IMG_NS isa_sse41
#define IMG_BUILD_NAME "SSE41"
#define IMG_SSE41 1
#define IMG_AVX 0
#elif defined(IMG_BUILD_AVX10)
#define IMG_NS isa_avx10
#define IMG_BUILD_NAME "AVX10"
#define IMG_SSE41 1
#define IMG_AVX 1
#else
#error "one of IMG_BUILD_SSE3, IMG_BUILD_SSE41, IMG_BUILD_AVX10 must be defined"
#endif

#if IMG_SSE41 && !defined(__SSE4_1__)
#error "SSE41 and AVX10 builds need -msse4.1 or -mavx"
#endif
#if !IMG_SSE41 && defined(__SSE3__)
#error "the SSE3 build must be compiled with SSE2 only"
#endif
#if IMG_AVX && !defined(__AVX__)
#error "the AVX10 build needs -mavx"
#endif

// Entry-point symbol names: "__" + stem + "_snorm16_rgba_" + build, where the
// stem is the family, the setting's word and the layout, e.g.
// read4_2d_ff_unnormalized_linear_clamp_transposed.
#define IMG_ENTRY_NAME(stem) "__" stem "_snorm16_rgba_" IMG_BUILD_NAME
#define IMG_ENTRY(stem) __asm__(IMG_ENTRY_NAME(stem))

// IMG_DEFINE_ENTRY(result, stem, parameters...) { body }: declares the entry
// point whose C++ name is its stem under its symbol name, and opens its
// definition. Every family defines its entry points with it.
#define IMG_DEFINE_ENTRY(result, stem, ...) \
  IMG_DEFINE_LABELLED(result, stem, IMG_ENTRY_NAME(#stem), __VA_ARGS__)
// The same for a function fn with the assembler name label.
#define IMG_DEFINE_LABELLED(result, fn, label, ...) \
  extern "C" result fn(__VA_ARGS__) __asm__(label); \
  extern "C" result fn(__VA_ARGS__)

#define IMG_INLINE inline __attribute__((always_inline))

// Put before the result type of a single-sample entry point: its code starts
// a 128-byte block (two 64-byte lines), so how many lines and blocks a short
// read spans does not shift with the code placed before it (one line more
// was seen to cost 10% of the time of a nearest read, and a two-line nearest
// read whose lines lay in two 128-byte blocks 13%). The 2D clamp-to-edge
// nearest reads and the 2D integer-coordinate reads of SSE41 and AVX10 fit
// one line (the normalized nearest read of AVX10, 66 bytes, does not): the
// same nearest read took a core cycle a call more in 73 bytes than in 61.
// So do the integer-result reads of 3D images at float coordinates and of
// 3D images and arrays at integer coordinates (clamp to edge and none).
#define IMG_LINE_ALIGNED __attribute__((aligned(128)))
