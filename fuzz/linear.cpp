// Fuzz families of the bilinear and trilinear single-sample reads.
#include <immintrin.h>
#include <string.h>

#include "fuzz/families.h"

#include "tests/support/ref_linear.h"

namespace fuzz {
namespace {

using D = host::ImageDescriptor;
using K = host::ImageKind;

__m128 f4_bits(const uint32_t b[4]) { return _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)b)); }

// Bilinear and trilinear single-sample reads: 2D, 3D, 2D arrays, and 1D
// images and 1D arrays through the 1D sub-tables (their own clamp-to-border
// members at 17 and 25, the 2D members elsewhere with y = 0.5).
template <host::ImageKind kind>
bool read_linear(Draw& d, Call& c) {
  constexpr bool three_d = kind == K::image3d;
  constexpr bool array = kind == K::array2d || kind == K::array1d;
  constexpr bool one_d = kind == K::image1d || kind == K::array1d;
  constexpr unsigned members[] = {16, 17, 18, 24, 25, 26, 27, 28};
  const unsigned index = members[d.in.ConsumeIntegralInRange<size_t>(0, 7)];
  const unsigned mode = index & 7;
  const bool normalized = index & 8;
  const unsigned first = kind == K::image1d ? host::tslot::read_1d
                         : kind == K::array1d ? host::tslot::read_1d_arr
                         : three_d ? host::tslot::read_3d
                         : array ? host::tslot::read_2d_arr : host::tslot::read_2d;
  c.slot = first + index;
  const bool own_1d = one_d && mode == 1;  // read_1d_ff / read_1d_arr_ff
  const host::ImageDescriptor& desc = *c.image->descriptor();
  const bool sse2 = c.build == host::Build::SSE3;
  float q[4];
  for (int k = 0; k < 4; ++k) q[k] = ref::from_bits(d.bits32());
  q[0] = d.coord(desc.size[0], normalized);
  if (!own_1d) q[1] = one_d ? 0.5f : d.coord(desc.size[1], normalized);
  if (three_d) q[2] = d.coord(desc.size[2], normalized);
  if (array) q[2] = d.coord(desc.size[2], false);
  const int axes = own_1d ? 1 : three_d ? 3 : 2;
  bool defined = true;
  for (int k = 0; k < axes; ++k) {
    const float u = normalized ? q[k] * desc.size[k] : q[k];
    const float t = u + -0.5f;
    // clamp_none defines 0 <= t <= max (every tap inside).
    if (mode == 0 && !(t >= 0.0f && t <= float(desc.max_coord[k]))) defined = false;
    defined &= defined_lane(mode, normalized, q[k], desc.size[k], sse2);
    // The SSE3 build gives NaN where an infinite t meets clamp to border
    // (2D and 3D members), the others zero.
    if (sse2 && mode == 1 && !own_1d && t - t != 0.0f && t == t) defined = false;
  }
  memcpy(c.arg, q, 16);
  // The reference reads where the rules put the taps: only where they
  // define the result.
  ref::Layout l;
  l.texels = desc.texels;
  l.row_pitch = desc.row_pitch;
  l.slice_pitch = desc.slice_pitch;
  for (int k = 0; k < 3; ++k) l.size[k] = desc.size[k], l.max[k] = desc.max_coord[k];
  alignas(16) uint32_t got[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(got),
                  reinterpret_cast<__m128i (*)(const D*, __m128)>(c.fn())(&desc, f4_bits(c.arg)));
  if (!defined) {
    check_range(c, got, true);
    return true;
  }
  ref::Color want;
  if (own_1d)
    want = kind == K::image1d ? ref::read_1d(index, l, q[0]) : ref::read_1d_arr(index, l, q[0], q[2]);
  else if (three_d)
    want = ref::read_3d(index, l, q[0], q[1], q[2]);
  else if (array)
    want = ref::read_2d_arr(index, l, q[0], q[1], q[2]);
  else
    want = ref::read_2d(index, l, q[0], q[1]);
  float g[4];
  memcpy(g, got, 16);
  if (!ref::same_or_both_nan(g, want.c)) fail("linear read differs from the reference", c);
  check_range(c, got, true);  // NaN only where the reference has NaN (checked above)
  return true;
}

}  // namespace

extern const Family kLinear2d, kLinear3d, kLinearArr, kLinear1d, kLinear1dArr;
const Family kLinear2d{"read_2d_ff linear", K::image2d, read_linear<K::image2d>};
const Family kLinear3d{"read_3d_ff linear", K::image3d, read_linear<K::image3d>};
const Family kLinearArr{"read_2d_arr_ff linear", K::array2d, read_linear<K::array2d>};
const Family kLinear1d{"1D linear", K::image1d, read_linear<K::image1d>};
const Family kLinear1dArr{"1D array linear", K::array1d, read_linear<K::array1d>};

}  // namespace fuzz

