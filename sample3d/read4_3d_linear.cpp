// Four-sample 3D trilinear reads, both layouts. Per lane and axis the
// position, taps, weight and tap fix-up are those of the single-sample
// trilinear read; every call then loads the eight corners of every lane (32
// loads, none skipped for a zero weight or a collapsed axis), decodes them
// and blends x, then y, then z, seven lerps per channel.
//
// Clamp to border: a tap above max_coord is flagged -1, and a corner whose
// flagged taps are not all non-negative is not loaded (each of the 32 loads
// has its own test) and decodes as the all-zero texel, +0.0.
//
// Taps and weights come from linear_taps (frame/linear.h), whose none, repeat
// and mirrored repeat keep both taps inside the image for every coordinate.
//
// Blends run on pairs of 128-bit vectors joined into one eight-lane value
// (one 256-bit operation in AVX10), samples 0|1 and 2|3, and the
// channel-major result is the texel-major one transposed, in every build:
// the same values, as both layouts compute the same products and sums, and
// one transpose of the result costs less than regrouping the 32 gathered
// texels by channel. (In AVX10 a transpose on eight lanes, interleaves, half
// swaps and half joins with no extract or insert, ran 1.3% slower than the
// transpose of the four result vectors.)
#include "frame/nearest.h"  // negative_lanes
#include "sample3d/quad3d.h"

namespace IMG_NS {
namespace {

// One corner of the four lanes under clamp to border, decoded, as two
// eight-lane halves: lanes with an outside tap load nothing.
IMG_INLINE WideQuad<false> border_corner(const ImageDescriptor* d, i4 i, i4 j, i4 k) {
  const int outside = negative_lanes(_mm_or_si128(_mm_or_si128(i, j), k));
  return decode_quad_wide<false>(d, border_gather(d, i, j, k, outside));
}

// The corners of both x taps on the rows at the lane bases b (columns c0 and
// c1), decoded and blended along x; the same under clamp to border, on row
// taps j and slice taps k.
IMG_INLINE WideQuad<false> gathered_row(const ImageDescriptor* d, const QuadAddresses& b,
                                        const ColumnOffsets& c0, const ColumnOffsets& c1,
                                        const WideQuad<false>& wx) {
  return lerp(decoded_gather<false, true>(d, at_columns(b, c0)),
              decoded_gather<false, true>(d, at_columns(b, c1)), wx);
}
IMG_INLINE WideQuad<false> border_row(const ImageDescriptor* d, const Axis& x, i4 j, i4 k,
                                      const WideQuad<false>& wx) {
  return lerp(border_corner(d, x.i0, j, k), border_corner(d, x.i1, j, k), wx);
}

template <unsigned Index>
IMG_INLINE WideQuad<false> read4_3d_linear_wide(const ImageDescriptor* d, CoordQuad3D c) {
  static_assert(filter_of(Index) == img::sampler::linear, "linear settings only");
  constexpr unsigned mode = address_of(Index);
  constexpr bool normalized = normalized_of(Index);
  using Corner = WideQuad<false>;

  const Axis x = axis_taps<mode, normalized, 0>(d, c.x);
  const Axis y = axis_taps<mode, normalized, 1>(d, c.y);
  const Axis z = axis_taps<mode, normalized, 2>(d, c.z);

  // Corner xyz (x, y, z: 0 the first, 1 the second tap), blended along x as
  // soon as both x taps of its row are decoded: the same operations as
  // decoding all eight corners first, with fewer decoded values live at
  // once. Where every corner is loaded (no clamp to border), the lane bases
  // of the four row and slice pairs and the column offsets of both x taps
  // come out of the vectors first, and each corner's loads add a column to
  // a base (the addresses of gather_addresses); under clamp to border each
  // corner is gathered with its own guards (border_corner).
  const Corner wx = wide_weights<false>(x.w);
  const Corner wy = wide_weights<false>(y.w);
  const Corner wz = wide_weights<false>(z.w);
  Corner r00, r10, r01, r11;  // row (y tap, z tap) blended along x
  if constexpr (mode != img::sampler::clamp) {
    const ColumnOffsets c0 = column_offsets(x.i0), c1 = column_offsets(x.i1);
    const QuadAddresses b00 = row_bases(d, y.i0, z.i0), b10 = row_bases(d, y.i1, z.i0);
    const QuadAddresses b01 = row_bases(d, y.i0, z.i1), b11 = row_bases(d, y.i1, z.i1);
    r00 = gathered_row(d, b00, c0, c1, wx);
    r10 = gathered_row(d, b10, c0, c1, wx);
    r01 = gathered_row(d, b01, c0, c1, wx);
    r11 = gathered_row(d, b11, c0, c1, wx);
  } else {
    r00 = border_row(d, x, y.i0, z.i0, wx);
    r10 = border_row(d, x, y.i1, z.i0, wx);
    r01 = border_row(d, x, y.i0, z.i1, wx);
    r11 = border_row(d, x, y.i1, z.i1, wx);
  }
  return lerp(lerp(r00, r10, wy), lerp(r01, r11, wy), wz);
}

template <unsigned Index, bool Transposed>
IMG_INLINE QuadResult<Transposed> read4_3d_linear(const ImageDescriptor* d, CoordQuad3D c) {
  if constexpr (Transposed)
    return channel_major(narrow(read4_3d_linear_wide<Index>(d, c)));
  else
    return narrow(read4_3d_linear_wide<Index>(d, c));
}

}  // namespace

IMG_FOR_SETTINGS(IMG_LINEAR_SETTINGS, IMG_READ4_3D, read4_3d_ff, read4_3d_linear)

}  // namespace IMG_NS
