// Single-sample linear float reads: bilinear reads of 2D images, the two
// clamp-to-border reads of 1D images, trilinear reads of 3D images, and the
// bilinear reads of 2D and 1D image arrays, plus a private copy of the
// unnormalized clamp-to-edge 2D read that the span reads call directly.
// Corners are read only where they contribute: a collapsed axis reads its
// first tap alone, and under clamp to border no corner with an outside tap
// is read.
#include "frame/layer.h"
#include "kernel/fetch.h"
#include "frame/settings.h"

namespace IMG_NS {

using img::ImageDescriptor;

namespace {

using namespace linear;

IMG_INLINE const unsigned char* texels(const ImageDescriptor* d) { return d->texels; }

// Two rows at p and q (texel i0 of each) side by side, blended along x: the
// corners of the first x tap of both rows in one 8-lane vector and those of
// the second x tap in another, decoded and blended together, p's row in the
// low half. The same operations on every channel as row.
IMG_INLINE f8 row_pair(const Decoder& dec, const unsigned char* p, const unsigned char* q,
                       uint64_t xstep, f8 wx8) {
  f8 first, second;
  if (xstep == 8) {
    const DecodedTwo r0 = dec.two(p), r1 = dec.two(q);
    first = join(r0.lo, r1.lo);
    second = join(r0.hi, r1.hi);
  } else {
    first = dec.at(p, q);
    second = dec.at(advance(p, xstep), advance(q, xstep));
  }
  return lerp(first, second, wx8);
}

// plane with no axis collapsed, its two rows side by side (row_pair), then
// the y blend.
IMG_INLINE f4 wide_plane(const Decoder& dec, const unsigned char* p, uint64_t xstep,
                         uint64_t ystep, f4 wx, f4 wy) {
  const f8 rows = row_pair(dec, p, advance(p, ystep), xstep, join(wx, wx));
  return lerp(lo_half(rows), hi_half(rows), wy);
}

// The trilinear sample with no axis collapsed, its two planes side by side:
// each row of the front plane beside the same row of the back plane
// (row_pair), the two row pairs blended along y together, then the z blend.
// The same operations on every channel as two planes and their z blend.
IMG_INLINE f4 wide_volume(const Decoder& dec, const unsigned char* p, const unsigned char* q,
                          uint64_t xstep, uint64_t ystep, f4 wx, f4 wy, f4 wz) {
  const f8 wx8 = join(wx, wx);
  const f8 r0 = row_pair(dec, p, q, xstep, wx8);
  const f8 r1 = row_pair(dec, advance(p, ystep), advance(q, ystep), xstep, wx8);
  const f8 planes = lerp(r0, r1, join(wy, wy));
  return lerp(lo_half(planes), hi_half(planes), wz);
}

// r, after clear_upper_state() where Clear: the 128-bit paths of the wide
// bilinear read clear with it, while its 8-lane path returns through g++'s
// own vzeroupper (the audit checks every return after each link). An
// explicit one there as well made g++ set up a frame and save rbx, half a
// core cycle a call.
template <bool Clear>
IMG_INLINE f4 cleared(f4 r) {
  if constexpr (Clear) clear_upper_state();
  return r;
}

// Bilinear sample of the plane at base (texel 0, 0 of a 2D image or layer).
// Wide: a sample with no collapsed axis and every tap inside is read with
// wide_plane (8-lane operations, 256-bit in AVX10), and every path returns
// with the upper register halves cleared (cleared).
template <unsigned M, bool normalized, bool Wide = false>
IMG_INLINE f4 bilinear(const ImageDescriptor* d, const unsigned char* base, f4 coord) {
  const Taps t = taps<M, normalized>(d, coord);
  const LanePair ij0 = lanes01(t.i0);
  const int32_t i0 = int32_t(ij0.lo), j0 = int32_t(ij0.hi);
  const int collapsed = collapsed_xy<M>(t, ij0, d->max_coord);
  const bool xc = collapsed & 1, yc = collapsed & 2;
  const f4 wx = broadcast<0>(t.w), wy = broadcast<1>(t.w);
  const int64_t row_pitch = d->row_pitch;
  const Decoder dec(d);
  if constexpr (M == img::sampler::clamp) {
    if (outside_axes(t) & 0x3)
      return cleared<Wide>(border_plane(dec, base, row_pitch, i0, lane_i<0>(t.i1), j0,
                                        lane_i<1>(t.i1), xc, yc, wx, wy));
  }
  uint64_t xstep = 8, ystep = uint64_t(row_pitch);
  if constexpr (M == img::sampler::clamp_repeat) {
    xstep = wrap_step(i0, lane_i<0>(t.i1), 8);
    ystep = wrap_step(j0, lane_i<1>(t.i1), row_pitch);
  }
  const unsigned char* p = corner_address(base, ij0.lo, scaled(ij0.hi, row_pitch));
  // The usual sample, no axis collapsed, takes one test.
  if (!any_collapsed_xy<M>(t, d->max_coord)) {
    if constexpr (Wide) return wide_plane(dec, p, xstep, ystep, wx, wy);
    return plane(dec, p, xstep, ystep, false, false, wx, wy);
  }
  return cleared<Wide>(plane(dec, p, xstep, ystep, xc, yc, wx, wy));
}

// Trilinear sample: x within each row, then y within each slice, then z.
template <unsigned M, bool normalized>
IMG_INLINE f4 trilinear(const ImageDescriptor* d, f4 coord) {
  const Taps t = taps<M, normalized>(d, coord);
  const int collapsed = collapsed_axes(t);
  const bool xc = collapsed & 1, yc = collapsed & 2, zc = collapsed & 4;
  const f4 wx = broadcast<0>(t.w), wy = broadcast<1>(t.w), wz = broadcast<2>(t.w);
  const LanePair ij0 = lanes01(t.i0);
  const int32_t i0 = int32_t(ij0.lo), j0 = int32_t(ij0.hi), k0 = lane_i<2>(t.i0);
  const int64_t row_pitch = d->row_pitch, slice_pitch = d->slice_pitch;
  const Decoder dec(d);
  if constexpr (M == img::sampler::clamp) {
    if (outside_axes(t) & 0x7) {
      const int32_t i1 = lane_i<0>(t.i1), j1 = lane_i<1>(t.i1), k1 = lane_i<2>(t.i1);
      const f4 front = k0 >= 0 ? border_plane(dec, advance(texels(d), scaled(k0, slice_pitch)),
                                              row_pitch, i0, i1, j0, j1, xc, yc, wx, wy)
                               : border_color();
      if (zc) return front;
      const f4 back = k1 >= 0 ? border_plane(dec, advance(texels(d), scaled(k1, slice_pitch)),
                                             row_pitch, i0, i1, j0, j1, xc, yc, wx, wy)
                              : border_color();
      return lerp(front, back, wz);
    }
  }
  uint64_t xstep = 8, ystep = uint64_t(row_pitch), zstep = uint64_t(slice_pitch);
  if constexpr (M == img::sampler::clamp_repeat) {
    xstep = wrap_step(i0, lane_i<0>(t.i1), 8);
    ystep = wrap_step(j0, lane_i<1>(t.i1), row_pitch);
    zstep = wrap_step(k0, lane_i<2>(t.i1), slice_pitch);
  }
  // The slice offset joins last, to the row's address and, for the back
  // plane, with zstep already added: the lane 2 move takes longer than that
  // of lanes 0-1, and neither plane's loads then wait for the other's sum.
  // Every tap is inside here (never negative), so k0 widens by zero
  // extension, which the lane move has done already.
  const unsigned char* row_address =
      corner_address(texels(d), ij0.lo, scaled(ij0.hi, row_pitch));
  __asm__("" : "+r"(row_address));
  const uint64_t front_offset = uint64_t(uint32_t(k0)) * uint64_t(slice_pitch);
  uint64_t back_offset = front_offset + zstep;
  __asm__("" : "+r"(back_offset));
  const unsigned char* p = advance(row_address, front_offset);
  if (!(collapsed & 7))  // the usual sample, one test
    return wide_volume(dec, p, advance(row_address, back_offset), xstep, ystep, wx, wy, wz);
  const f4 front = plane(dec, p, xstep, ystep, xc, yc, wx, wy);
  if (zc) return front;
  const f4 back = plane(dec, advance(p, zstep), xstep, ystep, xc, yc, wx, wy);
  return lerp(front, back, wz);
}

// Clamp to border along x alone, on the row at row_base: a row whose x taps
// are both outside, or collapsed outside, is border_color without a blend.
IMG_INLINE f4 border_line(const Decoder& dec, const unsigned char* row_base, const Taps& t) {
  const int32_t i0 = lane_i<0>(t.i0), i1 = lane_i<0>(t.i1);
  const bool xc = collapsed_axes(t) & 1;
  const f4 wx = broadcast<0>(t.w);
  if ((i0 | i1) >= 0) return row(dec, advance(row_base, scaled(i0, 8)), 8, xc, wx);
  if (xc || (i0 & i1) < 0) return border_color();
  if (i0 < 0) return lerp(border_color(), dec.at(advance(row_base, scaled(i1, 8))), wx);
  return lerp(dec.at(advance(row_base, scaled(i0, 8))), border_color(), wx);
}

// 1D image, clamp to border. Lane y only selects the row; a y whose first
// tap is outside reads row 0, the only row of a 1D image, so no y sends the
// read out of the image.
template <unsigned M, bool normalized>
IMG_INLINE f4 read_1d(const ImageDescriptor* d, f4 coord) {
  static_assert(M == img::sampler::clamp);
  const Taps t = taps<M, normalized>(d, coord);
  const int32_t j0 = lane_i<1>(t.i0);
  const int32_t row = j0 < 0 ? 0 : j0;
  return border_line(Decoder(d), advance(texels(d), scaled(row, d->row_pitch)), t);
}

// The base of the layer that lane 2 selects.
IMG_INLINE const unsigned char* layer_base(const ImageDescriptor* d, f4 coord) {
  return advance(texels(d), scaled(layer_index(d, coord), d->slice_pitch));
}

// 2D image array: the bilinear read of the layer. Its 8-lane steps leave
// 256-bit state in AVX10, cleared before the return on every path (bilinear,
// Wide).
template <unsigned M, bool normalized>
IMG_INLINE f4 read_2d_arr(const ImageDescriptor* d, f4 coord) {
  return bilinear<M, normalized, true>(d, layer_base(d, coord), coord);
}

// 1D image array, clamp to border: row 0 of the layer; lane 1 and row_pitch
// enter nothing.
template <unsigned M, bool normalized>
IMG_INLINE f4 read_1d_arr(const ImageDescriptor* d, f4 coord) {
  static_assert(M == img::sampler::clamp);
  const unsigned char* base = layer_base(d, coord);
  return border_line(Decoder(d), base, taps<M, normalized>(d, coord));
}

template <unsigned M, bool normalized>
IMG_INLINE f4 read_2d(const ImageDescriptor* d, f4 coord) {
  return bilinear<M, normalized>(d, texels(d), coord);
}
// 3D image: the trilinear read. Its 8-lane steps leave 256-bit state in
// AVX10, cleared before the return on every path.
template <unsigned M, bool normalized>
IMG_INLINE f4 read_3d(const ImageDescriptor* d, f4 coord) {
  const f4 r = trilinear<M, normalized>(d, coord);
  clear_upper_state();
  return r;
}

}  // namespace

// The entry point of one family (stem, body) and setting.
#define IMG_LINEAR_READ(stem, body, idx, word)                                           \
  IMG_DEFINE_ENTRY(IMG_LINE_ALIGNED f4, stem##_##word##_transposed, const ImageDescriptor* d, \
                   f4 coord) {                                                           \
    return body<address_of(idx), normalized_of(idx)>(d, coord);                          \
  }

IMG_FOR_SETTINGS(IMG_LINEAR_SETTINGS, IMG_LINEAR_READ, read_2d_ff, read_2d)
IMG_FOR_SETTINGS(IMG_LINEAR_BORDER_SETTINGS, IMG_LINEAR_READ, read_1d_ff, read_1d)
IMG_FOR_SETTINGS(IMG_LINEAR_SETTINGS, IMG_LINEAR_READ, read_3d_ff, read_3d)
IMG_FOR_SETTINGS(IMG_LINEAR_SETTINGS, IMG_LINEAR_READ, read_2d_arr_ff, read_2d_arr)
IMG_FOR_SETTINGS(IMG_LINEAR_BORDER_SETTINGS, IMG_LINEAR_READ, read_1d_arr_ff, read_1d_arr)

// The texel-major copy of the unnormalized clamp-to-edge 2D read, in no
// table: the clamp-to-edge span reads call it directly (declared in
// frame/linear.h).
extern "C" __attribute__((used)) IMG_LINE_ALIGNED f4
read_2d_ff_unnormalized_linear_clamp_edge(const ImageDescriptor* d, f4 coord) {
  return bilinear<img::sampler::clamp_edge, false>(d, texels(d), coord);
}

}  // namespace IMG_NS
