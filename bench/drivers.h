// The loops that drive one row of a walk, and where their results go. They
// are the same for the library and the baseline: one indirect call a sample
// (a call a row for run writes); the several-sample reads run from the
// assembly loops of quad_loop.S, as a compiled kernel calls them.
#pragma once

#include <emmintrin.h>
#include <stdint.h>

#include "bench/scalar.h"

#define IMG_BENCH_LOCAL __attribute__((visibility("hidden")))

namespace throughput {

// Every result lands here, so no call is dead; the stores have no
// loop-carried dependency.
extern IMG_BENCH_LOCAL __m128 g_sink[16];
extern IMG_BENCH_LOCAL uint32_t g_checksum;
// Span outputs: 2048 samples texel-major, or four planes of 2048.
extern IMG_BENCH_LOCAL float g_span[4 * 2048];
// Results of one call of a several-sample read.
extern IMG_BENCH_LOCAL float g_out[32];

void read_row(ReadFn fn, const ImageDescriptor* d, __m128 base, __m128 step, unsigned n);
void read_int_row(ReadIntFn fn, const ImageDescriptor* d, __m128 base, __m128 step, unsigned n);
void write_row(WriteFn fn, const ImageDescriptor* d, int y, const float* colors, unsigned n);

// The baseline of the several-sample reads: the same coordinates (records
// of x[lanes], y offsets[lanes]), one sample at a time.
void scalar_lanes_row(ReadFn fn, const ImageDescriptor* d, const float* coords, unsigned calls,
                      unsigned lanes, float row_y);
// The same for the 3D reads: records of x[4], y offsets[4], z[4].
void scalar_lanes3d_row(ReadFn fn, const ImageDescriptor* d, const float* coords,
                        unsigned calls, float row_y);

// The assembly call loops (quad_loop.S).
using QuadLoop = void (*)(const void* fn, const ImageDescriptor* d, const float* coords,
                          uint64_t calls, float* out, __m128 row_y);
extern "C" {
void img_quad_regs_sse(const void*, const ImageDescriptor*, const float*, uint64_t, float*, __m128);
void img_quad_regs_avx(const void*, const ImageDescriptor*, const float*, uint64_t, float*, __m128);
void img_octet_sse(const void*, const ImageDescriptor*, const float*, uint64_t, float*, __m128);
void img_octet_avx(const void*, const ImageDescriptor*, const float*, uint64_t, float*, __m128);
void img_quad3d_regs_sse(const void*, const ImageDescriptor*, const float*, uint64_t, float*,
                         __m128);
void img_quad3d_regs_avx(const void*, const ImageDescriptor*, const float*, uint64_t, float*,
                         __m128);
}

using SpanPlain = int (*)(const ImageDescriptor*, __m128, __m128, int32_t, uint64_t, float*);
using SpanPlanes = int (*)(const ImageDescriptor*, __m128, __m128, int32_t, uint64_t, float*,
                           float*, float*, float*);

}  // namespace throughput
