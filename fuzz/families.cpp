/*
 * Calls entry points of the library with arguments drawn from the fuzz input and compares what
 * they store or return with a scalar reference. A family names an image kind and a run function;
 * the fuzz target picks one from all_families(), builds an image of that kind and hands the
 * function a Draw and a Call. The function picks the slot, records the arguments and the byte
 * range to be written in the Call, calls through fn() and ends in fail() on a mismatch, or returns
 * false when the image does not suit it. Draws must follow from the input and the Call alone,
 * because a read that recorded results through observe() runs again on the same bytes with other
 * padding and has to repeat its arguments exactly.
 */
#include "fuzz/families.h"

#include <immintrin.h>
#include <string.h>

#include "tests/support/abi_call.h"
#include "tests/support/ref_int.h"
#include "tests/support/ref_nearest.h"
#include "tests/support/ref_prim.h"

namespace fuzz {
namespace {

using D = host::ImageDescriptor;

// The cast moves bits without converting them, so NaN payloads and denormals reach the entry point
// as drawn. The unaligned load asks no 16-byte alignment of the argument arrays.
[[maybe_unused]] __m128 f4_bits(const uint32_t b[4]) { return _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)b)); }
[[maybe_unused]] __m128i i4_bits(const uint32_t b[4]) { return _mm_loadu_si128((const __m128i*)b); }

// Byte distance from the first texel, pitches included: with a row pitch of 100, texel (3, 2, 0)
// lies at 2 * 100 + 3 * 8 = 224. The target adds the same kind of offset to its own start of the
// texels, so both sides must count from texel(0).
[[maybe_unused]] size_t offset_of(const Call& c, int64_t x, int64_t y, int64_t z) {
  return size_t(c.image->texel(x, y, z) - c.image->texel(0));
}

// The coordinate lanes of a texel inside the image; unused lanes get any bits.
[[maybe_unused]] void inside_texel(Draw& d, Call& c, int lanes) {
  const host::ImageSpec& s = c.image->spec();
  const int64_t side[3] = {s.width, s.height, s.depth};
  // The test on k comes before the read of side[k], which has three entries while k runs to 3.
  // Lanes past the image's axes get noise, so an entry point that lets them influence the address
  // shows up as a misplaced write.
  for (int k = 0; k < 4; ++k)
    c.arg[k] = k < lanes ? uint32_t(d.in.ConsumeIntegralInRange<int64_t>(0, side[k] - 1)) : d.bits32();
}

// Compares the four stored channels bit for bit. The copy goes through memcpy because row and
// slice pitches may be any byte count, which leaves texels at addresses an int16_t access may not
// use.
[[maybe_unused]] void expect_texel(const Call& c, size_t offset, const int16_t want[4], const char* what) {
  int16_t got[4];
  memcpy(got, c.image->texel(0) + offset, 8);
  if (memcmp(got, want, 8) != 0) fail(what, c);
}


template <bool three_d>
bool write_fi(Draw& d, Call& c) {
  c.slot = three_d ? host::tslot::write_3d_fi : host::tslot::write_2d_fi;
  // Writes get coordinates inside the image, unlike reads: staying in range is the caller's duty
  // here, and a stray coordinate would report a fault that is no finding.
  inside_texel(d, c, three_d ? 3 : 2);
  for (int k = 0; k < 4; ++k) c.arg2[k] = ref::bits(d.colour());
  // Must match the texel exactly. After the run the target compares all other bytes of the image
  // pages with its copy, then takes these 8 bytes over into the copy; a nonzero length also tells
  // it not to repeat the call with other padding.
  c.written = {offset_of(c, c.arg[0], c.arg[1], three_d ? c.arg[2] : 0), 8};
  reinterpret_cast<void (*)(const D*, __m128, __m128i)>(c.fn())(c.image->descriptor(),
                                                               f4_bits(c.arg2), i4_bits(c.arg));
  int16_t want[4];
  // The expected channels come from the recorded bits, the same ones that were passed, so
  // reference and entry point start from identical input even for NaNs.
  for (int k = 0; k < 4; ++k) want[k] = ref::encode(ref::from_bits(c.arg2[k]));
  expect_texel(c, c.written.offset, want, "float write stored other channels than the reference");
  return true;
}

// Works on local buffers and takes just the write constants from the image. c.written stays empty,
// so the target's check afterwards demands that no byte of the image changed at all.
bool convert_pixel(Draw& d, Call& c) {
  c.slot = host::tslot::convert_pixel;
  // Input and output at any alignment.
  alignas(16) unsigned char src[32], dst[16];
  // The largest offsets just fit: 15 + 16 = 31 of the 32 source bytes, and 8 + 8 = 16 of the 16
  // destination bytes.
  const size_t si = d.in.ConsumeIntegralInRange<size_t>(0, 15);
  const size_t di = d.in.ConsumeIntegralInRange<size_t>(0, 8);
  for (int k = 0; k < 4; ++k) c.arg2[k] = ref::bits(d.colour());
  memcpy(src + si, c.arg2, 16);
  // A known pattern around the output, so that the loop at the end can tell a store that spills
  // over either side of the 8 result bytes.
  memset(dst, 0x5A, sizeof dst);
  const unsigned char* wc = c.image->descriptor()->write_constants;
  reinterpret_cast<void (*)(const void*, void*, const unsigned char*)>(c.fn())(src + si, dst + di, wc);
  int16_t want[4];
  for (int k = 0; k < 4; ++k) want[k] = ref::encode(ref::from_bits(c.arg2[k]));
  if (memcmp(dst + di, want, 8) != 0) fail("convert_pixel differs from the reference", c);
  for (size_t i = 0; i < sizeof dst; ++i)
    if ((i < di || i >= di + 8) && dst[i] != 0x5A) fail("convert_pixel wrote beyond its texel", c);
  return true;
}

// Four consecutive texels of one row, texel-major or channel-major.
bool write4(Draw& d, Call& c) {
  const host::ImageSpec& s = c.image->spec();
  // A row shorter than four texels has no valid position. Returning false makes the target skip
  // its checks and go on to the next call on the same image.
  if (s.width < 4) return false;
  c.plain = d.in.ConsumeBool();
  c.slot = c.plain ? host::slot::write4_2d : host::tslot::write4_2d_fi;
  // The last valid start is width - 4: in a row of 10 texels x goes up to 6 and the write covers
  // texels 6 to 9.
  const int64_t x = d.in.ConsumeIntegralInRange<int64_t>(0, s.width - 4);
  const int64_t y = d.in.ConsumeIntegralInRange<int64_t>(0, s.height - 1);
  c.arg[0] = uint32_t(x), c.arg[1] = uint32_t(y), c.arg[2] = d.bits32(), c.arg[3] = d.bits32();
  alignas(16) uint32_t v[4][4];
  for (auto& vec : v)
    for (uint32_t& b : vec) b = ref::bits(d.colour());
  // The Call has room for four words here, so a report shows the first colour vector and not the
  // other three.
  memcpy(c.arg2, v[0], 16);
  c.written = {offset_of(c, x, y, 0), 32};
  reinterpret_cast<void (*)(const D*, __m128, __m128, __m128, __m128, __m128i)>(c.fn())(
      c.image->descriptor(), f4_bits(v[0]), f4_bits(v[1]), f4_bits(v[2]), f4_bits(v[3]),
      i4_bits(c.arg));
  // The same sixteen values are read in two layouts. Channel 0 of texel 2 is v[2][0] for the plain
  // slot, where a vector is a texel, and v[0][2] for the other, where a vector is a channel.
  for (int t = 0; t < 4; ++t) {
    int16_t want[4];
    for (int ch = 0; ch < 4; ++ch)
      want[ch] = ref::encode(ref::from_bits(c.plain ? v[t][ch] : v[ch][t]));
    expect_texel(c, c.written.offset + 8 * size_t(t), want, "four-texel write differs from the reference");
  }
  return true;
}

// A run of texels of one row, from an array or from four channel planes.
bool write_run(Draw& d, Call& c) {
  const host::ImageSpec& s = c.image->spec();
  c.plain = d.in.ConsumeBool();
  c.slot = c.plain ? host::slot::write_array_2d : host::tslot::write_array_2d_fi;
  const int64_t x = d.in.ConsumeIntegralInRange<int64_t>(0, s.width - 1);
  const int64_t y = d.in.ConsumeIntegralInRange<int64_t>(0, s.height - 1);
  // A count of 0 is drawn too: the written range is then empty, so the target requires the whole
  // image to be unchanged, and the call must still return 1. The upper bound ends the run at the
  // last texel of the row.
  const uint64_t count = d.in.ConsumeIntegralInRange<uint64_t>(0, uint64_t(s.width - x));
  c.arg[0] = uint32_t(x), c.arg[1] = uint32_t(y), c.arg[2] = uint32_t(count);
  // Sources: 16-aligned (texel-major must be; channel-major at a random
  // offset unless the first texel is 16-aligned and count >= 4).
  const bool texel_aligned = (reinterpret_cast<uintptr_t>(c.image->texel(x, y)) & 15) == 0;
  // The skew counts floats, so 1 to 3 shifts the plane pointers by 4 to 12 bytes off 16-byte
  // alignment. All four planes share it.
  const size_t skew = (c.plain || (texel_aligned && count >= 4)) ? 0 : d.in.ConsumeIntegralInRange<size_t>(0, 3);
  std::vector<float> colours(size_t(count) * 4);
  for (float& f : colours) f = d.colour();
  // The target draws widths up to 64, so count is at most 64 and the highest plane index is 3 + 63
  // = 66, inside the 68 entries. Both arrays are static and keep values of earlier runs beyond the
  // part filled below.
  alignas(16) static float planes[4][68];
  alignas(16) static float elements[64][4];
  // Fills both layouts whichever slot is called; the call below passes one of them.
  for (uint64_t i = 0; i < count; ++i)
    for (int ch = 0; ch < 4; ++ch) {
      elements[i][ch] = colours[i * 4 + ch];
      planes[ch][skew + i] = colours[i * 4 + ch];
    }
  c.written = {offset_of(c, x, y, 0), size_t(count) * 8};
  int r;
  if (c.plain)
    r = reinterpret_cast<int (*)(const D*, int64_t, int64_t, uint64_t, const float*)>(c.fn())(
        c.image->descriptor(), x, y, count, &elements[0][0]);
  else
    r = reinterpret_cast<int (*)(const D*, int64_t, int64_t, uint64_t, const float*, const float*,
                                 const float*, const float*)>(c.fn())(
        c.image->descriptor(), x, y, count, planes[0] + skew, planes[1] + skew, planes[2] + skew,
        planes[3] + skew);
  if (r != 1) fail("run write returned other than 1", c);
  for (uint64_t i = 0; i < count; ++i) {
    int16_t want[4];
    for (int ch = 0; ch < 4; ++ch) want[ch] = ref::encode(colours[i * 4 + ch]);
    expect_texel(c, c.written.offset + 8 * size_t(i), want, "run write differs from the reference");
  }
  return true;
}

// Integer colours: signed saturated, or unsigned with the bias pair.
template <bool three_d, bool is_unsigned>
bool write_int(Draw& d, Call& c) {
  c.slot = is_unsigned ? (three_d ? host::tslot::write_3d_ui : host::tslot::write_2d_ui)
                       : (three_d ? host::tslot::write_3d_ii : host::tslot::write_2d_ii);
  inside_texel(d, c, three_d ? 3 : 2);
  // The bound puts many draws between -3 and 65539, which takes in the ends of both 16-bit ranges,
  // 32767 and 65535; the other draws bring extremes and arbitrary bits.
  for (int k = 0; k < 4; ++k) c.arg2[k] = uint32_t(d.int_coord(65536));
  c.written = {offset_of(c, c.arg[0], c.arg[1], three_d ? c.arg[2] : 0), 8};
  reinterpret_cast<void (*)(const D*, __m128i, __m128i)>(c.fn())(c.image->descriptor(),
                                                                i4_bits(c.arg2), i4_bits(c.arg));
  int16_t want[4];
  // The bias pair has to agree with the constants the image was created with, which c.biased
  // records: 32768 and -32768 with bias, 0 and 0 without. The signed slots saturate and do not
  // look at it.
  for (int k = 0; k < 4; ++k)
    want[k] = is_unsigned ? ref::encode_uint(c.arg2[k], c.biased ? 32768 : 0,
                                             c.biased ? int16_t(-32768) : int16_t(0))
                          : ref::sat16(int32_t(c.arg2[k]));
  expect_texel(c, c.written.offset, want, "integer write stored other channels than the reference");
  return true;
}

// The kind decides which image the target builds, so it must agree with the template argument: a
// three-coordinate writer needs an image whose depth is drawn. The name appears in reports.
const Family kWrite2dFi{"write_2d_fi", host::ImageKind::image2d, write_fi<false>};
const Family kWrite3dFi{"write_3d_fi", host::ImageKind::image3d, write_fi<true>};
const Family kConvert{"convert_pixel", host::ImageKind::image2d, convert_pixel};
const Family kWrite4{"write4_2d_fi", host::ImageKind::image2d, write4};
const Family kWriteRun{"write_array_2d_fi", host::ImageKind::image2d, write_run};
const Family kWrite2dIi{"write_2d_ii", host::ImageKind::image2d, write_int<false, false>};
const Family kWrite3dIi{"write_3d_ii", host::ImageKind::image3d, write_int<true, false>};
const Family kWrite2dUi{"write_2d_ui", host::ImageKind::image2d, write_int<false, true>};
const Family kWrite3dUi{"write_3d_ui", host::ImageKind::image3d, write_int<true, true>};


// The order matters: read_int uses the value as a column index into its slot table, f first, then
// i, then u.
enum class Result { f, i, u };


// Widens or decodes the texel at offset as the result type gives.
void texel_result(const Call& c, size_t offset, Result r, uint32_t out[4]) {
  // Channels are stored as signed 16-bit values. A channel of 0xFFFF becomes 0xFFFFFFFF for i by
  // sign extension and 0x0000FFFF for u, where the cast to uint16_t comes before the widening.
  int16_t ch[4];
  memcpy(ch, c.image->texel(0) + offset, 8);
  for (int k = 0; k < 4; ++k)
    out[k] = r == Result::f ? ref::bits(ref::decode(ch[k]))
             : r == Result::i ? uint32_t(int32_t(ch[k]))
                              : uint32_t(uint16_t(ch[k]));
}

// read_{2d,3d,2d_arr}_{fi,ii,ui}: integer coordinates, any coordinate under
// every mode; clamp_none defines its result only inside the image.
template <host::ImageKind kind, Result result>
bool read_int(Draw& d, Call& c) {
  constexpr bool three_d = kind == host::ImageKind::image3d;
  constexpr bool array = kind == host::ImageKind::array2d;
  // Rows are the shapes 2D, 3D and 2D array, columns follow Result. Each entry is the slot of mode
  // 0, and the modes 1 and 2 take the two slots after it.
  constexpr unsigned first[3][3] = {
      {host::tslot::read_2d_fi, host::tslot::read_2d_ii, host::tslot::read_2d_ui},
      {host::tslot::read_3d_fi, host::tslot::read_3d_ii, host::tslot::read_3d_ui},
      {host::tslot::read_2d_arr_fi, host::tslot::read_2d_arr_ii, host::tslot::read_2d_arr_ui}};
  const unsigned mode = d.in.ConsumeIntegralInRange<unsigned>(0, 2);
  c.slot = first[three_d ? 1 : array ? 2 : 0][int(result)] + mode;
  const host::ImageDescriptor& desc = *c.image->descriptor();
  // An array's layer is left out of the inside and defined tests; integer_layer() picks it below,
  // so a layer coordinate of any value still leads to a defined result.
  const int tested = three_d ? 3 : 2;
  for (int k = 0; k < 4; ++k) {
    if (k < tested || (array && k == 2))
      c.arg[k] = uint32_t(d.int_coord(desc.max_coord[k]));
    else
      c.arg[k] = d.bits32();
  }
  int32_t at[3] = {0, 0, 0};
  bool inside = true, defined = true;
  // The plain &= does not short-circuit, so integer_index() runs for each tested axis even after
  // an earlier one fell outside. In mode 0 the defined range is 0 to max_coord, both ends
  // included.
  for (int k = 0; k < tested; ++k) {
    inside &= ref::integer_index(ref::IntMode(mode), int32_t(c.arg[k]), desc.max_coord[k], &at[k]);
    if (mode == 0) defined &= int32_t(c.arg[k]) >= 0 && int32_t(c.arg[k]) <= desc.max_coord[k];
  }
  if (array) at[2] = ref::integer_layer(int32_t(c.arg[2]), desc.max_coord[2]);
  // Stays zero when a coordinate falls outside under the mode, which is the result the reference
  // expects there.
  uint32_t want[4] = {0, 0, 0, 0};
  if (inside && defined) texel_result(c, offset_of(c, at[0], at[1], at[2]), result, want);
  alignas(16) uint32_t got[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(got),
                  reinterpret_cast<__m128i (*)(const D*, __m128i)>(c.fn())(&desc, i4_bits(c.arg)));
  // With no value to compare, the call itself is the test, as a fault would end the run. A float
  // result must still be a number in [-1, 1].
  if (!defined) {
    if (result == Result::f) check_range(c, got, false);
    return true;
  }
  if (memcmp(got, want, 16) != 0) fail("integer-coordinate read differs from the reference", c);
  return true;
}


using K = host::ImageKind;

// The kind stands twice, for the image the target builds and for the template that picks slot and
// axes. The two must agree, or coordinates would be judged by the wrong shape.
const Family kRead2dFi{"read_2d_fi", K::image2d, read_int<K::image2d, Result::f>};
const Family kRead2dIi{"read_2d_ii", K::image2d, read_int<K::image2d, Result::i>};
const Family kRead2dUi{"read_2d_ui", K::image2d, read_int<K::image2d, Result::u>};
const Family kRead3dFi{"read_3d_fi", K::image3d, read_int<K::image3d, Result::f>};
const Family kRead3dIi{"read_3d_ii", K::image3d, read_int<K::image3d, Result::i>};
const Family kRead3dUi{"read_3d_ui", K::image3d, read_int<K::image3d, Result::u>};
const Family kReadArrFi{"read_2d_arr_fi", K::array2d, read_int<K::array2d, Result::f>};
const Family kReadArrIi{"read_2d_arr_ii", K::array2d, read_int<K::array2d, Result::i>};
const Family kReadArrUi{"read_2d_arr_ui", K::array2d, read_int<K::array2d, Result::u>};


}  // namespace

// Float results lie in [-1, 1] or are NaN.
void check_range(const Call& c, const uint32_t got[4], bool nan_allowed) {
  // Recording comes before the range test, so on the repeated run a value that changed with the
  // padding is reported as such and not as a range error.
  observe(c, got, 4);
  for (int k = 0; k < 4; ++k) {
    const float v = ref::from_bits(got[k]);
    // A NaN is the one value unequal to itself and goes to the nan_allowed branch; other values
    // must pass the closed range, which infinities fail.
    if (v != v ? !nan_allowed : !(v >= -1.0f && v <= 1.0f))
      fail("float result outside [-1, 1] or an unexpected NaN", c);
  }
}

// Whether the rules define the result of a coordinate lane under a mode
// (the library must stay inside the image regardless). The range clamp_none
// defines depends on the filter; its families test it themselves.
bool defined_lane(unsigned mode, bool normalized, float q, float s, bool sse2) {
  // Infinity minus infinity is NaN and so is NaN minus NaN, so the comparison holds for finite
  // values alone.
  const bool finite = q - q == 0.0f;
  switch (mode) {
    // The range is half-open: -2147483648.0 is defined, 2147483648.0 is not, and the largest float
    // accepted is 2147483520.
    case 3: return finite && (!sse2 || (q >= -2147483648.0f && q < 2147483648.0f));
    case 4: return finite && (!sse2 || (q >= -4294967296.0f && q < 4294967296.0f));
    default: (void)normalized, (void)s; return true;
  }
}

namespace {


// Nearest single-sample reads with float coordinates: float, signed and
// unsigned results; 2D, 3D, 2D arrays, and 1D images and 1D arrays through
// the 1D sub-tables.
template <host::ImageKind kind, Result result>
bool read_nearest(Draw& d, Call& c) {
  constexpr bool three_d = kind == K::image3d;
  constexpr bool array = kind == K::array2d || kind == K::array1d;
  constexpr bool one_d = kind == K::image1d || kind == K::array1d;
  // The integer branches below do not look at the 1D kinds. Without this check such an
  // instantiation would compile and quietly call a 2D slot.
  static_assert(result == Result::f || !one_d, "no integer-result 1D sub-tables");
  // The low three bits give the mode and bit 3 says normalized: 11 is 8 + 3, mode 3 with
  // normalized coordinates. Modes 3 and 4 appear here in normalized form alone.
  constexpr unsigned members[] = {0, 1, 2, 8, 9, 10, 11, 12};
  const unsigned index = members[d.in.ConsumeIntegralInRange<size_t>(0, 7)];
  const unsigned mode = index & 7;
  const bool normalized = index & 8;
  unsigned first;
  // The 1D kinds are tested first because array is true for array1d as well; the other order would
  // send 1D arrays to the 2D array slots.
  if constexpr (result == Result::f)
    first = kind == K::image1d ? host::tslot::read_1d : kind == K::array1d ? host::tslot::read_1d_arr
          : three_d ? host::tslot::read_3d : array ? host::tslot::read_2d_arr : host::tslot::read_2d;
  else if constexpr (result == Result::i)
    first = three_d ? host::tslot::read_3d_if : array ? host::tslot::read_2d_arr_if : host::tslot::read_2d_if;
  else
    first = three_d ? host::tslot::read_3d_uf : array ? host::tslot::read_2d_arr_uf : host::tslot::read_2d_uf;
  c.slot = first + index;
  const host::ImageDescriptor& desc = *c.image->descriptor();
  const bool sse2 = c.build == host::Build::SSE3;
  float q[4];
  // All lanes start as arbitrary bits, so those the shape does not use carry noise, possibly NaN,
  // into the call.
  for (int k = 0; k < 4; ++k) q[k] = ref::from_bits(d.bits32());
  q[0] = d.coord(desc.size[0], normalized);
  // A 1D image is one row: y 0.0 or 0.5 selects it in every mode.
  q[1] = one_d ? (d.in.ConsumeBool() ? 0.5f : 0.0f) : d.coord(desc.size[1], normalized);
  if (three_d) q[2] = d.coord(desc.size[2], normalized);
  // The layer of an array is drawn unnormalized even when the other coordinates are normalized.
  if (array) q[2] = d.coord(desc.size[2], false);
  const int axes = three_d ? 3 : 2;
  bool defined = true;
  for (int k = 0; k < axes; ++k) {
    if (mode == 0) {  // clamp_none defines u > -1 (NaN included)
      const float u = normalized ? desc.size[k] * q[k] : q[k];
      // The second test keeps NaN defined, since a NaN fails the first comparison too. With a
      // normalized coordinate and a width of 64, q = -1/64 gives u = -1 and is undefined, while q
      // = -1/128 gives u = -0.5 and is defined.
      if (!(u > -1.0f) && u == u) defined = false;
    }
    defined &= defined_lane(mode, normalized, q[k], desc.size[k], sse2);
  }
  memcpy(c.arg, q, 16);
  const float round_limit = ref::from_bits(0x4B000000u);
  // Both array kinds use the 2D array rule and a 1D image the 2D one, matching the y coordinate
  // drawn above for their single row.
  const ref::Pick p = ref::nearest_pick(
      index, three_d ? ref::Shape::image3d : array ? ref::Shape::array2d : ref::Shape::image2d, q,
      desc.size, round_limit, sse2);
  alignas(16) uint32_t got[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(got),
                  reinterpret_cast<__m128i (*)(const D*, __m128)>(c.fn())(&desc, f4_bits(c.arg)));
  // Results are handed to observe() before the test on defined, directly or through check_range(),
  // so that lanes the rules leave open are still compared between the two padding words.
  if (result == Result::f)
    check_range(c, got, false);
  else
    observe(c, got, 4);
  if (!defined) return true;
  uint32_t want[4] = {0, 0, 0, 0};
  if (p.inside) texel_result(c, offset_of(c, p.x, p.y, p.z), result, want);
  // Compares bits, not values: -0.0 in place of 0.0 counts as a difference.
  if (memcmp(got, want, 16) != 0) fail("nearest read differs from the reference", c);
  return true;
}


// Four-sample 2D nearest reads, plain and channel-major, through the
// assembly caller (the results come back in four xmm or two ymm registers):
// sample k equals the nearest single-sample rule at (x[k], y[k]).
bool read4_nearest(Draw& d, Call& c) {
  constexpr unsigned members[] = {0, 1, 2, 8, 9, 10, 11, 12};
  const unsigned index = members[d.in.ConsumeIntegralInRange<size_t>(0, 7)];
  const unsigned mode = index & 7;
  const bool normalized = index & 8;
  c.plain = d.in.ConsumeBool();
  c.slot = (c.plain ? host::slot::read4_2d : host::tslot::read4_2d) + index;
  const host::ImageDescriptor& desc = *c.image->descriptor();
  const bool sse2 = c.build == host::Build::SSE3;
  float x[4], y[4];
  bool defined = true;
  // One flag serves all four samples: a single undefined coordinate leaves out the comparison with
  // the reference for the whole call.
  for (int k = 0; k < 4; ++k) {
    // Often repeat a lane or step by one texel, as runs of samples do.
    x[k] = k && d.in.ConsumeBool() ? x[k - 1] + (normalized ? 1.0f / desc.size[0] : 1.0f)
                                   : d.coord(desc.size[0], normalized);
    y[k] = k && d.in.ConsumeBool() ? y[k - 1] : d.coord(desc.size[1], normalized);
    for (int a = 0; a < 2; ++a) {
      const float q = a ? y[k] : x[k], s = desc.size[a];
      if (mode == 0) {  // clamp_none defines u > -1 (NaN included)
        const float u = normalized ? s * q : q;
        if (!(u > -1.0f) && u == u) defined = false;
      }
      defined &= defined_lane(mode, normalized, q, s, sse2);
    }
  }
  memcpy(c.arg, x, 16);
  memcpy(c.arg2, y, 16);
  // Built by hand because a C++ function type cannot describe the result registers. The descriptor
  // goes in as the first integer argument, x and y as the first two vector arguments.
  AbiFrame f{};
  f.gpr[0] = reinterpret_cast<uint64_t>(&desc);
  memcpy(f.vec[0], x, 16);
  memcpy(f.vec[1], y, 16);
  const bool ymm = c.build == host::Build::AVX10;
  f.use_ymm = ymm;
  if (ymm)  // upper halves on entry must not matter
    for (int r = 0; r < 2; ++r)
      for (int i = 16; i < 32; ++i) f.vec[r][i] = uint8_t(d.in.ConsumeIntegral<uint8_t>());
  abi_call(reinterpret_cast<const void*>(c.fn()), &f);
  if (f.saved_ok != kAllCalleeSaved) fail("four-sample read broke a callee-saved register", c);
  uint32_t got[16];
  // Brings both return forms into one array of 16 words. Vector 3 is the upper half of out[1] in
  // the ymm form and out[3] in the xmm form.
  for (int j = 0; j < 4; ++j) memcpy(got + 4 * j, ymm ? &f.out[j / 2][16 * (j % 2)] : f.out[j], 16);
  check_range(c, got, false);
  if (!defined) return true;
  for (int k = 0; k < 4; ++k) {
    const float q[4] = {x[k], y[k], 0.0f, 0.0f};
    const ref::Pick p = ref::nearest_pick(index, ref::Shape::image2d, q, desc.size, 8388608.0f, sse2);
    uint32_t want[4] = {0, 0, 0, 0};
    if (p.inside) texel_result(c, offset_of(c, p.x, p.y, 0), Result::f, want);
    // Sample 1, channel 2 is word 4 * 1 + 2 = 6 in the plain layout and word 4 * 2 + 1 = 9 in the
    // channel-major one.
    for (int ch = 0; ch < 4; ++ch)
      if (got[c.plain ? 4 * k + ch : 4 * ch + k] != want[ch])
        fail("four-sample nearest read differs from the reference", c);
  }
  return true;
}

const Family kRead4Nearest{"read4_2d_ff nearest", K::image2d, read4_nearest};


const Family kNearest2d{"read_2d_ff nearest", K::image2d, read_nearest<K::image2d, Result::f>};
const Family kNearest3d{"read_3d_ff nearest", K::image3d, read_nearest<K::image3d, Result::f>};
const Family kNearestArr{"read_2d_arr_ff nearest", K::array2d, read_nearest<K::array2d, Result::f>};
const Family kNearest1d{"1D nearest", K::image1d, read_nearest<K::image1d, Result::f>};
const Family kNearest1dArr{"1D array nearest", K::array1d, read_nearest<K::array1d, Result::f>};
const Family kNearest2dIf{"read_2d_if", K::image2d, read_nearest<K::image2d, Result::i>};
const Family kNearest3dIf{"read_3d_if", K::image3d, read_nearest<K::image3d, Result::i>};
const Family kNearestArrIf{"read_2d_arr_if", K::array2d, read_nearest<K::array2d, Result::i>};
const Family kNearest2dUf{"read_2d_uf", K::image2d, read_nearest<K::image2d, Result::u>};
const Family kNearest3dUf{"read_3d_uf", K::image3d, read_nearest<K::image3d, Result::u>};
const Family kNearestArrUf{"read_2d_arr_uf", K::array2d, read_nearest<K::array2d, Result::u>};



}  // namespace

// fuzz/linear.cpp
extern const Family kLinear2d, kLinear3d, kLinearArr, kLinear1d, kLinear1dArr;
// fuzz/multi.cpp
extern const Family kWrite8, kRead4Linear, kRead8, kRead4_3dNearest, kRead4_3dLinear, kSpan;

const std::vector<const Family*>& all_families() {
  // The target draws an index into this list, so a family runs only if it is entered here, and
  // inserting, removing or reordering entries changes which family a saved input selects.
  static const std::vector<const Family*> list = {
      &kWrite2dFi, &kWrite3dFi, &kConvert, &kWrite4, &kWriteRun,
      &kWrite2dIi, &kWrite3dIi, &kWrite2dUi, &kWrite3dUi,
      &kRead2dFi, &kRead2dIi, &kRead2dUi, &kRead3dFi, &kRead3dIi, &kRead3dUi,
      &kReadArrFi, &kReadArrIi, &kReadArrUi,
      &kNearest2d, &kNearest3d, &kNearestArr, &kNearest1d, &kNearest1dArr,
      &kNearest2dIf, &kNearest3dIf, &kNearestArrIf, &kNearest2dUf, &kNearest3dUf, &kNearestArrUf,
      &kRead4Nearest,
      &kLinear2d, &kLinear3d, &kLinearArr, &kLinear1d, &kLinear1dArr,
      &kWrite8,
      &kRead4Linear,
      &kRead8,
      &kRead4_3dNearest,
      &kRead4_3dLinear,
      &kSpan,
  };
  return list;
}

}  // namespace fuzz
