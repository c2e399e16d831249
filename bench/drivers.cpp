/*
 * Calls a read or write function through a pointer once per sample of a row, leaving read results
 * in the shared sink. The read_row and read_int_row loops derive positions from a base and a step,
 * while the scalar_lanes pair unpacks multi-lane records into one call a lane. Coordinate
 * arithmetic and the indirect call are therefore part of what a timed row costs.
 */
#include "bench/drivers.h"

namespace throughput {

alignas(64) __m128 g_sink[16];
uint32_t g_checksum = 0;
alignas(64) float g_span[4 * 2048];
alignas(64) float g_out[32];

__attribute__((noinline)) void read_row(ReadFn fn, const ImageDescriptor* d, __m128 base,
                                        __m128 step, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    // Multiplying by i instead of accumulating the step keeps rounding error from growing along
    // the row.
    const __m128 c = _mm_add_ps(base, _mm_mul_ps(_mm_set1_ps(float(int(i))), step));
    g_sink[i & 15] = fn(d, c);
  }
}

__attribute__((noinline)) void read_int_row(ReadIntFn fn, const ImageDescriptor* d, __m128 base,
                                            __m128 step, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    const __m128 c = _mm_add_ps(base, _mm_mul_ps(_mm_set1_ps(float(int(i))), step));
    // Conversion truncates toward zero, so 2.9 reads texel 2.
    g_sink[i & 15] = fn(d, _mm_cvttps_epi32(c));
  }
}

__attribute__((noinline)) void write_row(WriteFn fn, const ImageDescriptor* d, int y,
                                         const float* colors, unsigned n) {
  // The aligned load needs colors on a 16-byte boundary.
  for (unsigned i = 0; i < n; ++i)
    fn(d, _mm_load_ps(colors + 4 * i), _mm_setr_epi32(int(i), y, 0, 0));
}

__attribute__((noinline)) void scalar_lanes_row(ReadFn fn, const ImageDescriptor* d,
                                                const float* coords, unsigned calls,
                                                unsigned lanes, float row_y) {
  for (unsigned q = 0; q < calls; ++q) {
    // With 4 lanes, call 3 starts at float 24: x in p[0..3], y offsets in p[4..7].
    const float* p = coords + 2 * lanes * q;
    // Lane k stores to slot k, so lanes must not exceed 16.
    for (unsigned k = 0; k < lanes; ++k)
      g_sink[k] = fn(d, _mm_setr_ps(p[k], row_y + p[lanes + k], 0.0f, 0.0f));
  }
}

__attribute__((noinline)) void scalar_lanes3d_row(ReadFn fn, const ImageDescriptor* d,
                                                  const float* coords, unsigned calls,
                                                  float row_y) {
  for (unsigned q = 0; q < calls; ++q) {
    const float* p = coords + 12 * q;
    for (unsigned k = 0; k < 4; ++k)
      g_sink[k] = fn(d, _mm_setr_ps(p[k], row_y + p[4 + k], p[8 + k], 0.0f));
  }
}

}  // namespace throughput
