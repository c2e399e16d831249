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

// One corner of the four lanes, decoded, as two eight-lane halves.
template <unsigned mode, bool Transposed>
IMG_INLINE WideQuad<Transposed> corner(const ImageDescriptor* d, i4 i, i4 j, i4 k) {
  if constexpr (mode == img::sampler::clamp) {
    const int outside = negative_lanes(_mm_or_si128(_mm_or_si128(i, j), k));
    return decode_quad_wide<Transposed>(d, border_gather(d, i, j, k, outside));
  } else {
    return decoded_gather<Transposed, true>(d, gather_addresses(d, i, j, k));
  }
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

  const Corner wx = wide_weights<Transposed>(x.w);
  const Corner wy = wide_weights<Transposed>(y.w);
  const Corner wz = wide_weights<Transposed>(z.w);
  // Corner xyz (x, y, z: 0 the first, 1 the second tap), blended in x, then
  // y, then z.
  auto blend = [&](Corner t000, Corner t100, Corner t010, Corner t110, Corner t001, Corner t101,
                   Corner t011, Corner t111) __attribute__((always_inline)) {
    const Corner y0 = lerp(lerp(t000, t100, wx), lerp(t010, t110, wx), wy);
    const Corner y1 = lerp(lerp(t001, t101, wx), lerp(t011, t111, wx), wy);
    return narrow(lerp(y0, y1, wz));
  };
  if constexpr (mode != img::sampler::clamp) {
    if (next_taps(x, y, z)) {
      // Every lane's second taps follow its first: its other corners lie 8
      // bytes, one row and one slice on.
      const QuadAddresses a = gather_addresses(d, x.i0, y.i0, z.i0);
      const int64_t row = d->row_pitch, slice = d->slice_pitch;
      auto at = [&](int64_t bytes) __attribute__((always_inline)) {
        return decoded_gather<Transposed, true>(d, shifted(a, bytes));
      };
      return blend(at(0), at(8), at(row), at(row + 8), at(slice), at(slice + 8),
                   at(slice + row), at(slice + row + 8));
    }
  }
  // Where every corner is loaded (no clamp to border) and lane extraction
  // is cheap, all eight corners' addresses come before the first corner's
  // loads, so that no corner's loads come after another corner's decode in
  // issue order; otherwise each corner's address stays next to its loads,
  // where the registers suffice.
  if constexpr (mode != img::sampler::clamp && kCheapLaneExtract) {
    const QuadAddresses a000 = gather_addresses(d, x.i0, y.i0, z.i0);
    const QuadAddresses a100 = gather_addresses(d, x.i1, y.i0, z.i0);
    const QuadAddresses a010 = gather_addresses(d, x.i0, y.i1, z.i0);
    const QuadAddresses a110 = gather_addresses(d, x.i1, y.i1, z.i0);
    const QuadAddresses a001 = gather_addresses(d, x.i0, y.i0, z.i1);
    const QuadAddresses a101 = gather_addresses(d, x.i1, y.i0, z.i1);
    const QuadAddresses a011 = gather_addresses(d, x.i0, y.i1, z.i1);
    const QuadAddresses a111 = gather_addresses(d, x.i1, y.i1, z.i1);
    const Corner t000 = decoded_gather<Transposed, true>(d, a000);
    const Corner t100 = decoded_gather<Transposed, true>(d, a100);
    const Corner t010 = decoded_gather<Transposed, true>(d, a010);
    const Corner t110 = decoded_gather<Transposed, true>(d, a110);
    const Corner t001 = decoded_gather<Transposed, true>(d, a001);
    const Corner t101 = decoded_gather<Transposed, true>(d, a101);
    const Corner t011 = decoded_gather<Transposed, true>(d, a011);
    const Corner t111 = decoded_gather<Transposed, true>(d, a111);
    return blend(t000, t100, t010, t110, t001, t101, t011, t111);
  } else {
    const Corner t000 = corner<mode, Transposed>(d, x.i0, y.i0, z.i0);
    const Corner t100 = corner<mode, Transposed>(d, x.i1, y.i0, z.i0);
    const Corner t010 = corner<mode, Transposed>(d, x.i0, y.i1, z.i0);
    const Corner t110 = corner<mode, Transposed>(d, x.i1, y.i1, z.i0);
    const Corner t001 = corner<mode, Transposed>(d, x.i0, y.i0, z.i1);
    const Corner t101 = corner<mode, Transposed>(d, x.i1, y.i0, z.i1);
    const Corner t011 = corner<mode, Transposed>(d, x.i0, y.i1, z.i1);
    const Corner t111 = corner<mode, Transposed>(d, x.i1, y.i1, z.i1);
    return blend(t000, t100, t010, t110, t001, t101, t011, t111);
  }
}

}  // namespace

IMG_FOR_SETTINGS(IMG_LINEAR_SETTINGS, IMG_READ4_3D, read4_3d_ff, read4_3d_linear)

}  // namespace IMG_NS
