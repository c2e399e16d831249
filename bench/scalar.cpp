/*
 * Reads and writes single texels of images with four signed 16-bit channels, in plain scalar
 * steps. A read stores its coordinate vector to an array, maps each axis to texel indices and,
 * when filtering, a weight, then has fetch turn the stored integers into floats for lerp to blend.
 * Writes go the other way through encode. fetch and the writes check no bounds, so indices must be
 * in range beforehand: the edge reads clamp them, the border reads test them and substitute zero.
 * Nothing is kept between calls.
 */
#include "bench/scalar.h"

#include <math.h>
#include <string.h>

namespace throughput {

namespace {

// Two neighbouring texel indices on one axis; w is the weight of i1, and i0 gets 1 - w.
struct Taps {
  int i0, i1;
  float w;
};

inline float clamp01(float q) {
  if (q < 0.0f) q = 0.0f;
  if (q > 1.0f) q = 1.0f;
  return q;
}

// With q clamped, u lies in [-0.5, size - 0.5], so i0 can only fall below 0 and i1 only pass max;
// two tests suffice. For size 4, q = 0 gives taps -1 and 0, both texel 0 after the clamp, and q =
// 1 gives 3 and 4, both texel 3.
inline Taps linear_taps_edge(float q, float size, int max) {
  const float u = clamp01(q) * size - 0.5f;
  const float f = floorf(u);
  Taps t{int(f), int(f) + 1, u - f};
  if (t.i0 < 0) t.i0 = 0;
  if (t.i1 > max) t.i1 = max;
  return t;
}

// Unnormalized: the taps of u = x - 0.5, each clamped to the image.
inline Taps linear_taps_edge_u(float x, int max) {
  const float u = x - 0.5f;
  const float f = floorf(u);
  Taps t{int(f), int(f) + 1, u - f};
  // x was not clamped, so both taps can leave the image on the same side and each needs both
  // tests. With x = -5 the taps are -6 and -5, and both become 0.
  if (t.i0 < 0) t.i0 = 0;
  if (t.i0 > max) t.i0 = max;
  if (t.i1 < 0) t.i1 = 0;
  if (t.i1 > max) t.i1 = max;
  return t;
}

// Normalized: the index of clamp01(q) * size, clamped to the image.
inline int nearest_edge(float q, float size, int max) {
  // q = 1 yields size itself, one past the last texel, hence the cap at max. The product is never
  // negative, so truncation equals floor.
  const int i = int(clamp01(q) * size);
  return i > max ? max : i;
}

// The layer of an array: z rounded, clamped to the layers.
inline int array_layer(const ImageDescriptor* d, float z) {
  // Halves round up: 1.5 selects layer 2. z counts layers and is not scaled by a size.
  int layer = int(floorf(z + 0.5f));
  if (layer < 0) layer = 0;
  if (layer > d->max_coord[2]) layer = d->max_coord[2];
  return layer;
}

// No half-texel shift here: 2.9 picks texel 2, and -0.5 floors to -1 and is clamped to 0.
inline int nearest_edge_u(float x, int max) {
  int i = int(floorf(x));
  if (i < 0) i = 0;
  if (i > max) i = max;
  return i;
}

inline void fetch(const ImageDescriptor* d, int x, int y, int z, float out[4]) {
  // A texel takes 8 bytes; the pitches are in bytes too. The products are formed in 64 bits so
  // that large images do not overflow int.
  const int16_t* p = reinterpret_cast<const int16_t*>(d->texels + int64_t(x) * 8 +
                                                      int64_t(y) * d->row_pitch +
                                                      int64_t(z) * d->slice_pitch);
  for (int c = 0; c < 4; ++c) {
    float v = float(p[c]) * (1.0f / 32767.0f);
    // -32768 scales to slightly below -1, so it is raised to -1 and reads the same as -32767.
    if (v < -1.0f) v = -1.0f;
    out[c] = v;
  }
}

inline float lerp(float a, float b, float w) { return a + w * (b - a); }

// In the names t00 to t11 the first digit is the x tap and the second the y tap. Each pair along x
// is blended first, then the two results along y. The caller must pass a layer that exists.
inline __m128 bilinear_layer(const ImageDescriptor* d, float x, float y, int layer) {
  const Taps tx = linear_taps_edge(x, d->size[0], d->max_coord[0]);
  const Taps ty = linear_taps_edge(y, d->size[1], d->max_coord[1]);
  float t00[4], t10[4], t01[4], t11[4], r[4];
  fetch(d, tx.i0, ty.i0, layer, t00);
  fetch(d, tx.i1, ty.i0, layer, t10);
  fetch(d, tx.i0, ty.i1, layer, t01);
  fetch(d, tx.i1, ty.i1, layer, t11);
  for (int c = 0; c < 4; ++c)
    r[c] = lerp(lerp(t00[c], t10[c], tx.w), lerp(t01[c], t11[c], tx.w), ty.w);
  return _mm_loadu_ps(r);
}

inline void encode(const float c[4], unsigned char* texel) {
  int16_t out[4];
  for (int k = 0; k < 4; ++k) {
    float v = c[k];
    // Clamping comes before scaling so that the result fits int16_t.
    if (v > 1.0f) v = 1.0f;
    if (v < -1.0f) v = -1.0f;
    const float s = v * 32767.0f;
    // int() truncates, so adding half with the sign of s rounds halves away from zero: 0.5 scales
    // to 16383.5 and is stored as 16384, -0.5 as -16384. The lowest value stored is -32767.
    out[k] = int16_t(int(s >= 0.0f ? s + 0.5f : s - 0.5f));
  }
  memcpy(texel, out, 8);
}

// The eight corners of the taps fetched, blended in x, then y, then z.
__m128 trilinear(const ImageDescriptor* d, const Taps& tx, const Taps& ty, const Taps& tz) {
  float r[4], t[8][4];
  // Bit 0 of k selects the x tap, bit 1 the y tap and bit 2 the z tap, so t[5] is the corner at x
  // i1, y i0, z i1. The blends below rely on this order.
  for (int k = 0; k < 8; ++k)
    fetch(d, k & 1 ? tx.i1 : tx.i0, k & 2 ? ty.i1 : ty.i0, k & 4 ? tz.i1 : tz.i0, t[k]);
  for (int c = 0; c < 4; ++c) {
    const float a = lerp(lerp(t[0][c], t[1][c], tx.w), lerp(t[2][c], t[3][c], tx.w), ty.w);
    const float b = lerp(lerp(t[4][c], t[5][c], tx.w), lerp(t[6][c], t[7][c], tx.w), ty.w);
    r[c] = lerp(a, b, tz.w);
  }
  return _mm_loadu_ps(r);
}

}  // namespace

__attribute__((noinline)) __m128 no_op(const ImageDescriptor*, __m128 coord) {
  // The empty asm claims to read and change coord, so the compiler cannot assume the argument
  // comes back as it went in; noinline keeps the call itself.
  __asm__("" : "+x"(coord));
  return coord;
}

__m128 scalar_nearest_2d(const ImageDescriptor* d, __m128 coord) {
  float q[4], r[4];
  _mm_storeu_ps(q, coord);
  // A coordinate of 1 lands on the size, one past the end, and is pulled back to the last texel by
  // the tests below.
  int x = int(clamp01(q[0]) * d->size[0]);
  int y = int(clamp01(q[1]) * d->size[1]);
  if (x > d->max_coord[0]) x = d->max_coord[0];
  if (y > d->max_coord[1]) y = d->max_coord[1];
  fetch(d, x, y, 0, r);
  return _mm_loadu_ps(r);
}

__m128 scalar_bilinear_2d(const ImageDescriptor* d, __m128 coord) {
  float q[4];
  _mm_storeu_ps(q, coord);
  return bilinear_layer(d, q[0], q[1], 0);
}

// x and y are normalized, but z is a layer number: layers are selected, not blended.
__m128 scalar_bilinear_array(const ImageDescriptor* d, __m128 coord) {
  float q[4];
  _mm_storeu_ps(q, coord);
  return bilinear_layer(d, q[0], q[1], array_layer(d, q[2]));
}

// Unlike the array read, z is normalized and filtered like x and y, so eight texels are blended.
__m128 scalar_trilinear_3d(const ImageDescriptor* d, __m128 coord) {
  float q[4];
  _mm_storeu_ps(q, coord);
  return trilinear(d, linear_taps_edge(q[0], d->size[0], d->max_coord[0]),
                   linear_taps_edge(q[1], d->size[1], d->max_coord[1]),
                   linear_taps_edge(q[2], d->size[2], d->max_coord[2]));
}

__m128 scalar_nearest_2d_u(const ImageDescriptor* d, __m128 coord) {
  float q[4], r[4];
  _mm_storeu_ps(q, coord);
  fetch(d, nearest_edge_u(q[0], d->max_coord[0]), nearest_edge_u(q[1], d->max_coord[1]), 0, r);
  return _mm_loadu_ps(r);
}

__m128 scalar_bilinear_2d_u(const ImageDescriptor* d, __m128 coord) {
  float q[4], r[4], t[4][4];
  _mm_storeu_ps(q, coord);
  const Taps tx = linear_taps_edge_u(q[0], d->max_coord[0]);
  const Taps ty = linear_taps_edge_u(q[1], d->max_coord[1]);
  // Same corner numbering as in trilinear, without the z bit: t[1] is the right neighbour, t[2]
  // the one in the next row.
  for (int k = 0; k < 4; ++k) fetch(d, k & 1 ? tx.i1 : tx.i0, k & 2 ? ty.i1 : ty.i0, 0, t[k]);
  for (int c = 0; c < 4; ++c)
    r[c] = lerp(lerp(t[0][c], t[1][c], tx.w), lerp(t[2][c], t[3][c], tx.w), ty.w);
  return _mm_loadu_ps(r);
}

__m128 scalar_trilinear_3d_u(const ImageDescriptor* d, __m128 coord) {
  float q[4];
  _mm_storeu_ps(q, coord);
  return trilinear(d, linear_taps_edge_u(q[0], d->max_coord[0]),
                   linear_taps_edge_u(q[1], d->max_coord[1]),
                   linear_taps_edge_u(q[2], d->max_coord[2]));
}

__m128 scalar_int_read_2d(const ImageDescriptor* d, __m128i coord) {
  int32_t q[4];
  float r[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), coord);
  // Only the first two lanes are used, and they are texel indices already, so clamping is all that
  // is left to do.
  int x = q[0], y = q[1];
  if (x > d->max_coord[0]) x = d->max_coord[0];
  if (x < 0) x = 0;
  if (y > d->max_coord[1]) y = d->max_coord[1];
  if (y < 0) y = 0;
  fetch(d, x, y, 0, r);
  return _mm_loadu_ps(r);
}

// Clamp to border, normalized: a sample or corner outside reads zero.
__m128 scalar_nearest_border(const ImageDescriptor* d, __m128 coord) {
  float q[4], r[4] = {0, 0, 0, 0};
  _mm_storeu_ps(q, coord);
  const float u = q[0] * d->size[0], v = q[1] * d->size[1];
  // The range is tested on the floats, before conversion: int(-0.3) is 0 and would wrongly read
  // the first texel. When the test fails, r keeps its zeros.
  if (u >= 0.0f && u < d->size[0] && v >= 0.0f && v < d->size[1]) fetch(d, int(u), int(v), 0, r);
  return _mm_loadu_ps(r);
}

__m128 scalar_bilinear_border(const ImageDescriptor* d, __m128 coord) {
  float q[4], t[4][4], r[4];
  _mm_storeu_ps(q, coord);
  const float u = q[0] * d->size[0] - 0.5f, v = q[1] * d->size[1] - 0.5f;
  // floorf is needed since int() alone would turn -0.5 into 0 rather than -1 and shift the
  // corners.
  const float fu = floorf(u), fv = floorf(v);
  const int i0 = int(fu), j0 = int(fv);
  const float wx = u - fu, wy = v - fv;
  for (int k = 0; k < 4; ++k) {
    const int i = i0 + (k & 1), j = j0 + (k >> 1);
    // Each corner is tested by itself, and a zero corner keeps its weight, so samples fade out
    // across the edge. With size 4 and q[0] = 0, u is -0.5 and wx 0.5: half border, half texel 0.
    if (i < 0 || i > d->max_coord[0] || j < 0 || j > d->max_coord[1]) {
      t[k][0] = t[k][1] = t[k][2] = t[k][3] = 0.0f;
    } else {
      fetch(d, i, j, 0, t[k]);
    }
  }
  for (int c = 0; c < 4; ++c)
    r[c] = lerp(lerp(t[0][c], t[1][c], wx), lerp(t[2][c], t[3][c], wx), wy);
  return _mm_loadu_ps(r);
}

__m128 scalar_nearest_3d(const ImageDescriptor* d, __m128 coord) {
  float q[4], r[4];
  _mm_storeu_ps(q, coord);
  int c[3];
  for (int a = 0; a < 3; ++a) {
    // All three axes are normalized, so z is scaled by the depth and truncated, where the array
    // read rounds it.
    c[a] = int(clamp01(q[a]) * d->size[a]);
    if (c[a] > d->max_coord[a]) c[a] = d->max_coord[a];
  }
  fetch(d, c[0], c[1], c[2], r);
  return _mm_loadu_ps(r);
}

__m128 scalar_nearest_array(const ImageDescriptor* d, __m128 coord) {
  float q[4], r[4];
  _mm_storeu_ps(q, coord);
  fetch(d, nearest_edge(q[0], d->size[0], d->max_coord[0]),
        nearest_edge(q[1], d->size[1], d->max_coord[1]), array_layer(d, q[2]), r);
  return _mm_loadu_ps(r);
}

// The coordinate is not clamped, so it must name a texel of the image. The descriptor is const,
// but the texels it points to are changed.
void scalar_write_texel(const ImageDescriptor* d, __m128 color, __m128i coord) {
  float c[4];
  int32_t q[4];
  _mm_storeu_ps(c, color);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), coord);
  encode(c, d->texels + int64_t(q[0]) * 8 + int64_t(q[1]) * d->row_pitch);
}

// src must hold 4 * count floats, and texels x to x + count - 1 must lie in row y. A count of 0
// writes nothing; the result is 1 in every case.
int scalar_write_run(const ImageDescriptor* d, int64_t x, int64_t y, uint64_t count,
                     const float* src) {
  unsigned char* row = d->texels + y * d->row_pitch;
  for (uint64_t i = 0; i < count; ++i) encode(src + 4 * i, row + (x + int64_t(i)) * 8);
  return 1;
}

}  // namespace throughput
