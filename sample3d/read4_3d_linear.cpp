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
// (one 256-bit operation in AVX10): samples 0|1 and 2|3 in the texel-major
// layout, channels R|G and B|A in the channel-major one.
#include "frame/nearest.h"  // negative_lanes
#include "sample3d/quad3d.h"

namespace IMG_NS {
namespace {

// One corner of the four lanes under clamp to border, decoded, as two
// eight-lane halves: lanes with an outside tap load nothing.
template <bool Transposed>
IMG_INLINE WideQuad<Transposed> border_corner(const ImageDescriptor* d, i4 i, i4 j, i4 k) {
  const int outside = negative_lanes(_mm_or_si128(_mm_or_si128(i, j), k));
  return decode_quad_wide<Transposed>(d, border_gather(d, i, j, k, outside));
}

template <unsigned Index, bool Transposed>
IMG_INLINE QuadResult<Transposed> read4_3d_linear(const ImageDescriptor* d, CoordQuad3D c) {
  static_assert(filter_of(Index) == img::sampler::linear, "linear settings only");
  constexpr unsigned mode = address_of(Index);
  constexpr bool normalized = normalized_of(Index);
  using Corner = WideQuad<Transposed>;

  const Axis x = axis_taps<mode, normalized, 0>(d, c.x);
  const Axis y = axis_taps<mode, normalized, 1>(d, c.y);
  const Axis z = axis_taps<mode, normalized, 2>(d, c.z);

  // Corner xyz (x, y, z: 0 the first, 1 the second tap). Where every corner
  // is loaded (no clamp to border), the lane bases of the four row and slice
  // pairs and the column offsets of both x taps come out of the vectors
  // first, and each corner's loads add a column to a base (the addresses of
  // gather_addresses); under clamp to border each corner is gathered with
  // its own guards (border_corner).
  Corner t000, t100, t010, t110, t001, t101, t011, t111;
  if constexpr (mode != img::sampler::clamp) {
    const ColumnOffsets c0 = column_offsets(x.i0), c1 = column_offsets(x.i1);
    const QuadAddresses b00 = row_bases(d, y.i0, z.i0), b10 = row_bases(d, y.i1, z.i0);
    const QuadAddresses b01 = row_bases(d, y.i0, z.i1), b11 = row_bases(d, y.i1, z.i1);
    t000 = decoded_gather<Transposed, true>(d, at_columns(b00, c0));
    t100 = decoded_gather<Transposed, true>(d, at_columns(b00, c1));
    t010 = decoded_gather<Transposed, true>(d, at_columns(b10, c0));
    t110 = decoded_gather<Transposed, true>(d, at_columns(b10, c1));
    t001 = decoded_gather<Transposed, true>(d, at_columns(b01, c0));
    t101 = decoded_gather<Transposed, true>(d, at_columns(b01, c1));
    t011 = decoded_gather<Transposed, true>(d, at_columns(b11, c0));
    t111 = decoded_gather<Transposed, true>(d, at_columns(b11, c1));
  } else {
    t000 = border_corner<Transposed>(d, x.i0, y.i0, z.i0);
    t100 = border_corner<Transposed>(d, x.i1, y.i0, z.i0);
    t010 = border_corner<Transposed>(d, x.i0, y.i1, z.i0);
    t110 = border_corner<Transposed>(d, x.i1, y.i1, z.i0);
    t001 = border_corner<Transposed>(d, x.i0, y.i0, z.i1);
    t101 = border_corner<Transposed>(d, x.i1, y.i0, z.i1);
    t011 = border_corner<Transposed>(d, x.i0, y.i1, z.i1);
    t111 = border_corner<Transposed>(d, x.i1, y.i1, z.i1);
  }

  const Corner wx = wide_weights<Transposed>(x.w);
  const Corner wy = wide_weights<Transposed>(y.w);
  const Corner wz = wide_weights<Transposed>(z.w);
  const Corner y0 = lerp(lerp(t000, t100, wx), lerp(t010, t110, wx), wy);
  const Corner y1 = lerp(lerp(t001, t101, wx), lerp(t011, t111, wx), wy);
  return narrow(lerp(y0, y1, wz));
}

}  // namespace

IMG_FOR_SETTINGS(IMG_LINEAR_SETTINGS, IMG_READ4_3D, read4_3d_ff, read4_3d_linear)

}  // namespace IMG_NS
