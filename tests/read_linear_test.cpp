// Single-sample linear reads (bilinear 2D, 1D clamp to border, trilinear 3D,
// 2D and 1D image arrays) through the table slots of every build: the edge
// cases of the rules, which corners are read, the private clamp-to-edge copy,
// the blend order, and random coordinates against the scalar reference.
#include <math.h>
#include <xmmintrin.h>

#include <functional>
#include <random>
#include <vector>

#include "tests/support/guarded_image.h"
#include "tests/support/library.h"
#include "tests/support/ref_linear.h"
#include "tests/support/settings.h"

namespace {

using host::Build;
using host::ImageKind;
using host::ImageSpec;
using ref::Color;
using testlib::GuardedImage;
// Per-build fixture of this file.
class LinearRead : public testlib::PerBuild {};

using ReadFn = __m128 (*)(const img::ImageDescriptor*, __m128);

using testlib::kInf;
using testlib::kLinear;
using testlib::kNaN;

// The image kinds and their linear sub-tables.
enum class Fam { d2, d1, d3, arr2, arr1 };
// The names are indexed by enumerator value and must keep the order of Fam.
const char* fam_name(Fam f) {
  static const char* n[] = {"2d", "1d", "3d", "2d_arr", "1d_arr"};
  return n[int(f)];
}
// Adding a setting index to this gives the member's slot. The return after the switch is reached
// only for a value outside the enumeration.
unsigned first_slot(Fam f) {
  switch (f) {
    case Fam::d2: return host::tslot::read_2d;
    case Fam::d1: return host::tslot::read_1d;
    case Fam::d3: return host::tslot::read_3d;
    case Fam::arr2: return host::tslot::read_2d_arr;
    case Fam::arr1: return host::tslot::read_1d_arr;
  }
  return 0;
}
ImageKind kind_of(Fam f) {
  switch (f) {
    case Fam::d2: return ImageKind::image2d;
    case Fam::d1: return ImageKind::image1d;
    case Fam::d3: return ImageKind::image3d;
    case Fam::arr2: return ImageKind::array2d;
    case Fam::arr1: return ImageKind::array1d;
  }
  return ImageKind::image2d;
}
// The settings a family holds of its own: the 1D sub-tables' own members
// are the two clamp-to-border ones.
std::vector<unsigned> settings_of(Fam f) {
  if (f == Fam::d1 || f == Fam::arr1) return {17, 25};
  return {std::begin(kLinear), std::end(kLinear)};
}

// All four lanes are set, so callers can put garbage in the ones a read should ignore. The aligned
// store requires the alignment on r.
Color call_fn(ReadFn fn, const img::ImageDescriptor* d, float x, float y, float z, float w) {
  alignas(16) Color r;
  _mm_store_ps(r.c, fn(d, _mm_setr_ps(x, y, z, w)));
  return r;
}
ReadFn slot_fn(Build b, unsigned slot) {
  return reinterpret_cast<ReadFn>(testlib::tables(b).transposed[slot]);
}
// Most tests read through this function: family and setting choose the slot, and the coordinates
// go in as lanes 0 to 3.
Color call(Build b, Fam f, unsigned idx, const img::ImageDescriptor* d, float x, float y,
           float z = 0.0f, float w = 0.0f) {
  return call_fn(slot_fn(b, first_slot(f) + idx), d, x, y, z, w);
}

// Mirrors call with the scalar reference. The 1D families drop y, and a 1D array takes its layer
// from z, as the reads take it from lane 2. When reads is not null it receives the corners that
// contribute.
Color reference(Fam f, unsigned idx, const ref::Layout& l, float x, float y, float z,
                ref::Reads* reads) {
  switch (f) {
    case Fam::d2: return ref::read_2d(idx, l, x, y, reads);
    case Fam::d1: return ref::read_1d(idx, l, x, reads);
    case Fam::d3: return ref::read_3d(idx, l, x, y, z, reads);
    case Fam::arr2: return ref::read_2d_arr(idx, l, x, y, z, reads);
    case Fam::arr1: return ref::read_1d_arr(idx, l, x, z, reads);
  }
  return ref::zero();
}

std::string show(const Color& c) {
  char s[160];
  // Nine significant digits identify a float uniquely, and the hex bits also tell apart NaN
  // payloads and signed zeros.
  snprintf(s, sizeof s, "(%.9g %.9g %.9g %.9g | %08x %08x %08x %08x)", c.c[0], c.c[1], c.c[2],
           c.c[3], ref::bits(c.c[0]), ref::bits(c.c[1]), ref::bits(c.c[2]), ref::bits(c.c[3]));
  return s;
}
// True only if all four channels are NaN; v == v fails for NaN alone, so a single ordinary channel
// makes it false.
bool all_nan(const Color& c) {
  for (float v : c.c)
    if (v == v) return false;
  return true;
}
// Equality of bits and not of values: 0.0 and -0.0 differ, and a NaN matches only the same NaN.
bool same(const Color& a, const Color& b) { return ref::same_bits(a.c, b.c); }

// ---------------------------------------------------------------------------
// Edge cases of the rules, written out per case.

struct Texels {
  // Held by reference, so the image has to outlive this object. Its texels must also be accessible
  // while the operator runs, since it reads them.
  const GuardedImage& g;
  Color operator()(int i, int j = 0, int k = 0) const {
    return ref::decode_texel(g.image().texel(i, j, k));
  }
};

// Zero and nan apply to all four channels; value means that the colour is computed by the case's
// own function.
enum class Want { value, zero, nan };
struct EdgeCase {
  const char* what;
  Fam fam;
  // Bit 3 (value 8) marks normalized coordinates and the low three bits the address mode: 0
  // clamp_none, 1 clamp to border, 2 clamp to edge, 3 repeat, 4 mirrored repeat. So 17 is
  // unnormalized clamp to border and 27 is normalized repeat.
  unsigned idx;
  int w, h, d;  // image size (d: depth or layers)
  float x, y, z;
  Want want;
  // Left empty for the zero and nan cases; calling an empty std::function throws, so it may be
  // called only when the expected kind is value.
  std::function<Color(const Texels&)> value;  // for Want::value
  // -1 is no enumerator and means that SSE3 gives the same result as the others.
  Want sse3 = Want(-1);                          // documented SSE3 difference
};

using ref::lerp;
// The weight a tap coordinate t gives: t - floor(t).
float frac(float t) { return t - floorf(t); }

// In each case the tap coordinate is t = x - 0.5 (x * size - 0.5 if normalized), the taps are
// floor(t) and the next texel, and the weight of the second is t - floor(t). A weight of zero
// collapses the axis to one texel. Expected colours use the same lerps in the same order as the
// reads, because they are compared bit for bit.
std::vector<EdgeCase> edge_cases() {
  // The lambdas capture this by value, as they run after the function has returned.
  const Color z = ref::zero();
  std::vector<EdgeCase> v;
  // Both axes collapse: exactly one texel.
  for (unsigned idx : {16u, 17u, 18u})
    v.push_back({"(2.5, 1.5) collapses", Fam::d2, idx, 4, 4, 1, 2.5f, 1.5f, 0, Want::value,
                 [](const Texels& T) { return T(2, 1); }});
  // 2.75 - 0.5 = 2.25 gives texels 2 and 3 with weight 0.25, while y = 1.5 falls on the centre of
  // row 1.
  v.push_back({"x blend only", Fam::d2, 16, 4, 4, 1, 2.75f, 1.5f, 0, Want::value,
               [](const Texels& T) { return lerp(T(2, 1), T(3, 1), 0.25f); }});
  // x gives t = 0.75, so texels 0 and 1 with weight 0.75; y gives t = 1.5, so rows 1 and 2 with
  // weight 0.5. Each row is blended in x first, then the two rows in y.
  v.push_back({"x and y blend", Fam::d2, 16, 4, 4, 1, 1.25f, 2.0f, 0, Want::value,
               [](const Texels& T) {
                 return lerp(lerp(T(0, 1), T(1, 1), 0.75f), lerp(T(0, 2), T(1, 2), 0.75f), 0.5f);
               }});
  // Normalized clamp to edge on a 4 x 4 image, y on row 1.
  const float row1 = 0.375f;
  // y collapses in these cases, since 0.375 * 4 - 0.5 = 1.0, which leaves the x axis alone under
  // test.
  v.push_back({"edge x = 0", Fam::d2, 26, 4, 4, 1, 0.0f, row1, 0, Want::value,
               [](const Texels& T) { return T(0, 1); }});
  v.push_back({"edge x = 1", Fam::d2, 26, 4, 4, 1, 1.0f, row1, 0, Want::value,
               [](const Texels& T) { return T(3, 1); }});
  // Under clamp to edge a NaN selects the last texel, the same as +inf, and not the first.
  v.push_back({"edge x = NaN", Fam::d2, 26, 4, 4, 1, kNaN, row1, 0, Want::value,
               [](const Texels& T) { return T(3, 1); }});
  v.push_back({"edge x = +inf", Fam::d2, 26, 4, 4, 1, kInf, row1, 0, Want::value,
               [](const Texels& T) { return T(3, 1); }});
  v.push_back({"edge x = -inf", Fam::d2, 26, 4, 4, 1, -kInf, row1, 0, Want::value,
               [](const Texels& T) { return T(0, 1); }});
  v.push_back({"edge unnormalized y = NaN, x = -inf", Fam::d2, 18, 4, 4, 1, -kInf, kNaN, 0,
               Want::value, [](const Texels& T) { return T(0, 3); }});
  // Unnormalized clamp to border on a 5-wide image, y on row 1.
  v.push_back({"border taps -1, 0", Fam::d2, 17, 5, 4, 1, -0.25f, 1.5f, 0, Want::value,
               [z](const Texels& T) { return lerp(z, T(0, 1), 0.25f); }});
  // t = 4.75: tap 5 lies outside the 5-wide image and counts as zero with weight 0.75, so a
  // quarter of texel 4 remains.
  v.push_back({"border taps 4, 5", Fam::d2, 17, 5, 4, 1, 5.25f, 1.5f, 0, Want::value,
               [z](const Texels& T) { return lerp(T(4, 1), z, 0.75f); }});
  // t is exactly 5.0, so the only tap is the outside one.
  v.push_back({"border collapsed beyond", Fam::d2, 17, 5, 4, 1, 5.5f, 1.5f, 0, Want::zero, {}});
  v.push_back({"border row -1 and 0", Fam::d2, 17, 5, 4, 1, 2.5f, -0.25f, 0, Want::value,
               [z](const Texels& T) { return lerp(z, T(2, 0), 0.25f); }});
  // Rows 3 and 4 are tapped with weight 0.25. Row 4 is outside as a whole, so it enters the y
  // blend as zero, whatever its x taps.
  v.push_back({"border corner outside in both rows", Fam::d2, 17, 5, 4, 1, -0.25f, 3.75f, 0,
               Want::value, [z](const Texels& T) {
                 return lerp(lerp(z, T(0, 3), 0.25f), z, 0.25f);
               }});
  // With both rows outside, the result is zero even though x is NaN; the next two cases show that
  // a NaN otherwise reaches the result.
  v.push_back({"border y outside, x NaN", Fam::d2, 17, 5, 4, 1, kNaN, -3.0f, 0, Want::zero, {}});
  v.push_back({"border y NaN", Fam::d2, 17, 5, 4, 1, 2.5f, kNaN, 0, Want::nan, {}});
  v.push_back({"border x NaN", Fam::d2, 17, 5, 4, 1, kNaN, 1.5f, 0, Want::nan, {}});
  // An infinite coordinate gives zero, except in the SSE3 build, where the documented result is
  // NaN.
  v.push_back({"border x +inf", Fam::d2, 17, 5, 4, 1, kInf, 1.5f, 0, Want::zero, {}, Want::nan});
  v.push_back({"border x -inf", Fam::d2, 17, 5, 4, 1, -kInf, 1.5f, 0, Want::zero, {}, Want::nan});
  v.push_back({"border y +inf", Fam::d2, 17, 5, 4, 1, 2.5f, kInf, 0, Want::zero, {}, Want::nan});
  // 1e38 * 16 exceeds the largest float (about 3.4e38) and becomes +inf, so this case shares the
  // SSE3 difference of an infinite x.
  v.push_back({"border normalized x*width overflows", Fam::d2, 25, 16, 4, 1, 1e38f, 0.375f, 0,
               Want::zero, {}, Want::nan});
  // 3e9 is finite but above the int32 range, so a tap index converted without a check would be
  // wrong. Every build returns zero here.
  v.push_back({"border x huge finite", Fam::d2, 17, 5, 4, 1, 3e9f, 1.5f, 0, Want::zero, {}});
  v.push_back({"border x -0.0", Fam::d2, 17, 5, 4, 1, -0.0f, 1.5f, 0, Want::value,
               [z](const Texels& T) { return lerp(z, T(0, 1), 0.5f); }});
  // Repeat on a 10-wide image, y on row 1 of 4.
  v.push_back({"repeat 0.99 wraps", Fam::d2, 27, 10, 4, 1, 0.99f, row1, 0, Want::value,
               [](const Texels& T) { return lerp(T(9, 1), T(0, 1), frac(0.99f * 10.0f - 0.5f)); }});
  // A whole period is added, giving about 0.99, so t is about 9.4 and the taps are 9 and 0. The
  // expected weight repeats the float addition, because -0.01f + 1.0f need not round to 0.99f.
  v.push_back({"repeat -0.01 wraps", Fam::d2, 27, 10, 4, 1, -0.01f, row1, 0, Want::value,
               [](const Texels& T) {
                 return lerp(T(9, 1), T(0, 1), frac((-0.01f + 1.0f) * 10.0f - 0.5f));
               }});
  // 0.95 * 10 rounds to 9.5 in float, so t is 9.0 and no wrapped tap takes part.
  v.push_back({"repeat 0.95 collapses", Fam::d2, 27, 10, 4, 1, 0.95f, row1, 0, Want::value,
               [](const Texels& T) { return T(9, 1); }});
  v.push_back({"repeat wraps in y", Fam::d2, 27, 4, 10, 1, 0.375f, 0.99f, 0, Want::value,
               [](const Texels& T) { return lerp(T(1, 9), T(1, 0), frac(0.99f * 10.0f - 0.5f)); }});
  // Both taps wrap to the only texel, so the result must be that texel exactly, whatever the
  // weight.
  for (float x : {0.3f, 0.99f, -7.1f, 1e6f})
    v.push_back({"repeat 1-wide", Fam::d2, 27, 1, 4, 1, x, row1, 0, Want::value,
                 [](const Texels& T) { return T(0, 1); }});
  // Mirrored repeat on a 4-wide image.
  v.push_back({"mirrored 1.2", Fam::d2, 28, 4, 4, 1, 1.2f, row1, 0, Want::value,
               [](const Texels& T) {
                 // 1.2 is reflected to |1.2 - 2.0| = 0.8, so t is about 2.7: texels 2 and 3 with
                 // weight 0.7.
                 return lerp(T(2, 1), T(3, 1), frac(fabsf(1.2f - 2.0f) * 4.0f - 0.5f));
               }});
  v.push_back({"mirrored -0.2", Fam::d2, 28, 4, 4, 1, -0.2f, row1, 0, Want::value,
               [](const Texels& T) { return lerp(T(0, 1), T(1, 1), frac(0.2f * 4.0f - 0.5f)); }});
  // At the turning points both taps meet in one texel: 1.0 gives t = 3.5, whose tap 4 is held at
  // texel 3, and likewise 3.0; 2.0 folds to 0, t = -0.5, and tap -1 is held at texel 0.
  v.push_back({"mirrored 1.0", Fam::d2, 28, 4, 4, 1, 1.0f, row1, 0, Want::value,
               [](const Texels& T) { return T(3, 1); }});
  v.push_back({"mirrored 3.0", Fam::d2, 28, 4, 4, 1, 3.0f, row1, 0, Want::value,
               [](const Texels& T) { return T(3, 1); }});
  v.push_back({"mirrored 2.0", Fam::d2, 28, 4, 4, 1, 2.0f, row1, 0, Want::value,
               [](const Texels& T) { return T(0, 1); }});

  // 1D clamp to border, 5-wide.
  for (unsigned idx : {17u, 25u}) {
    // Unlike the 2D border read, the 1D read returns zero for a NaN x, and for infinities in the
    // SSE3 build too, so no SSE3 difference is given.
    v.push_back({"1d x NaN", Fam::d1, idx, 5, 1, 1, kNaN, 0.5f, 0, Want::zero, {}});
    v.push_back({"1d x +inf", Fam::d1, idx, 5, 1, 1, kInf, 0.5f, 0, Want::zero, {}});
    v.push_back({"1d x -inf", Fam::d1, idx, 5, 1, 1, -kInf, 0.5f, 0, Want::zero, {}});
    // Both coordinates lead to the same place: 7.0 - 0.5 = 6.5 and 1.4 * 5 - 0.5 = 6.5, so taps 6
    // and 7 are beyond the last texel 4.
    v.push_back({"1d both taps beyond", Fam::d1, idx, 5, 1, 1, idx == 17 ? 7.0f : 1.4f, 0.5f, 0,
                 Want::zero, {}});
  }
  v.push_back({"1d taps -1, 0", Fam::d1, 17, 5, 1, 1, -0.25f, 0.5f, 0, Want::value,
               [z](const Texels& T) { return lerp(z, T(0), 0.25f); }});
  v.push_back({"1d taps 4, 5", Fam::d1, 17, 5, 1, 1, 5.25f, 0.5f, 0, Want::value,
               [z](const Texels& T) { return lerp(T(4), z, 0.75f); }});
  v.push_back({"1d inside", Fam::d1, 17, 5, 1, 1, 2.75f, 0.5f, 0, Want::value,
               [](const Texels& T) { return lerp(T(2), T(3), 0.25f); }});
  v.push_back({"1d collapsed", Fam::d1, 25, 5, 1, 1, 0.5f, 0.5f, 0, Want::value,
               [](const Texels& T) { return T(2); }});
  // A y whose tap is outside still reads row 0 of the 1D image.
  v.push_back({"1d y outside", Fam::d1, 17, 5, 1, 1, 2.75f, -7.0f, 0, Want::value,
               [](const Texels& T) { return lerp(T(2), T(3), 0.25f); }});
  v.push_back({"1d y NaN", Fam::d1, 17, 5, 1, 1, 2.75f, kNaN, 0, Want::value,
               [](const Texels& T) { return lerp(T(2), T(3), 0.25f); }});

  // 3D, 4 x 4 x 4.
  for (unsigned idx : {16u, 17u, 18u})
    v.push_back({"3d all collapse", Fam::d3, idx, 4, 4, 4, 1.5f, 2.5f, 0.5f, Want::value,
                 [](const Texels& T) { return T(1, 2, 0); }});
  // z gives t = 0.75, so slices 0 and 1 with weight 0.75; x and y are texel centres and collapse.
  v.push_back({"3d z blend only", Fam::d3, 16, 4, 4, 4, 1.5f, 2.5f, 1.25f, Want::value,
               [](const Texels& T) { return lerp(T(1, 2, 0), T(1, 2, 1), 0.75f); }});
  v.push_back({"3d z NaN", Fam::d3, 17, 4, 4, 4, 1.5f, 2.5f, kNaN, Want::nan, {}});
  // An outer axis that is wholly outside decides first: z outside gives zero over a NaN in x or y,
  // and y outside gives zero over a NaN in x.
  v.push_back({"3d z outside, x NaN", Fam::d3, 17, 4, 4, 4, kNaN, 2.5f, -3.0f, Want::zero, {}});
  v.push_back({"3d z outside, y NaN", Fam::d3, 17, 4, 4, 4, 1.5f, kNaN, 9.0f, Want::zero, {}});
  v.push_back({"3d y outside, x NaN", Fam::d3, 17, 4, 4, 4, kNaN, -3.0f, 1.5f, Want::zero, {}});
  v.push_back({"3d y NaN", Fam::d3, 17, 4, 4, 4, 1.5f, kNaN, 1.5f, Want::nan, {}});
  v.push_back({"3d z +inf", Fam::d3, 17, 4, 4, 4, 1.5f, 2.5f, kInf, Want::zero, {}, Want::nan});
  v.push_back({"3d slice -1 and 0", Fam::d3, 17, 4, 4, 4, 1.5f, 2.5f, -0.25f, Want::value,
               [z](const Texels& T) { return lerp(z, T(1, 2, 0), 0.25f); }});
  // z gives t = 0.99 * 4 - 0.5 = 3.46, so slice 3 is blended with slice 0. Dividing 1.5 and 2.5 by
  // 4 puts x and y on texel centres.
  v.push_back({"3d repeat z wraps", Fam::d3, 27, 4, 4, 4, 1.5f / 4, 2.5f / 4, 0.99f, Want::value,
               [](const Texels& T) {
                 return lerp(T(1, 2, 3), T(1, 2, 0), frac(0.99f * 4.0f - 0.5f));
               }});

  // 2D arrays, 5 x 4, 3 layers.
  v.push_back({"array border, layer far above", Fam::arr2, 17, 5, 4, 3, 1.25f, 2.0f, 10.0f,
               Want::value, [](const Texels& T) {
                 return lerp(lerp(T(0, 1, 2), T(1, 1, 2), 0.75f),
                             lerp(T(0, 2, 2), T(1, 2, 2), 0.75f), 0.5f);
               }});
  v.push_back({"array border taps -1, 0", Fam::arr2, 17, 5, 4, 3, -0.25f, 1.5f, 1.0f,
               Want::value, [z](const Texels& T) { return lerp(z, T(0, 1, 1), 0.25f); }});
  v.push_back({"array border x NaN", Fam::arr2, 17, 5, 4, 3, kNaN, 1.5f, 1.0f, Want::nan, {}});
  // x and y are normalized, 0.5 * 4 - 0.5 = 1.5, but the layer is given as a plain number and not
  // as a fraction of the layer count.
  v.push_back({"array normalized centre of layer 1", Fam::arr2, 26, 4, 4, 3, 0.5f, 0.5f, 1.0f,
               Want::value, [](const Texels& T) {
                 return lerp(lerp(T(1, 1, 1), T(2, 1, 1), 0.5f), lerp(T(1, 2, 1), T(2, 2, 1), 0.5f),
                             0.5f);
               }});
  // A layer halfway between two goes to the even one, so 0.5 selects layer 0.
  v.push_back({"array normalized layer 0.5 is layer 0", Fam::arr2, 26, 4, 4, 3, 0.375f, 0.375f,
               0.5f, Want::value, [](const Texels& T) { return T(1, 1, 0); }});
  // 1D arrays, 5-wide, 3 layers; lane 1 is garbage.
  for (float x : {kNaN, kInf, -kInf})
    v.push_back({"1d array x not finite", Fam::arr1, 17, 5, 1, 3, x, 1e30f, 1.0f, Want::zero, {}});
  v.push_back({"1d array taps -1, 0", Fam::arr1, 17, 5, 1, 3, -0.25f, kNaN, 2.0f, Want::value,
               [z](const Texels& T) { return lerp(z, T(0, 0, 2), 0.25f); }});
  v.push_back({"1d array both taps beyond", Fam::arr1, 25, 5, 1, 3, 1.5f, 3.0f, 0.0f, Want::zero,
               {}});
  return v;
}

TEST_P(LinearRead, LinearEdgeCases) {
  const Build b = GetParam();
  for (const EdgeCase& c : edge_cases()) {
    // Each case runs with the guard at either end of the image, so a read past the last texel and
    // one ahead of the first are both caught.
    for (auto guard : {ImageSpec::Guard::after, ImageSpec::Guard::before}) {
      GuardedImage g(kind_of(c.fam), c.w, c.h, c.d, guard, testlib::constants());
      ASSERT_TRUE(g.ok()) << g.error();
      // The SSE3 expectation replaces the common one only where the case sets it, that is, where
      // it is not -1.
      const Want want = (b == Build::SSE3 && int(c.sse3) >= 0) ? c.sse3 : c.want;
      Color got;
      // Lane 3 (and lane 2 of 2D and 1D reads) is garbage.
      const bool flat = c.fam == Fam::d2 || c.fam == Fam::d1;
      // The read runs inside faults, so an access outside the image fails the test with a message
      // instead of ending the program.
      const bool faulted = testlib::faults(
          [&] { got = call(b, c.fam, c.idx, g.descriptor(), c.x, c.y, flat ? kNaN : c.z, kNaN); });
      const std::string where = std::string(fam_name(c.fam)) + " " + std::to_string(c.idx) +
                                " " + c.what + ": " + show(got);
      ASSERT_FALSE(faulted) << where;
      switch (want) {
        case Want::value:
          EXPECT_TRUE(same(got, c.value(Texels{g}))) << where << " want " << show(c.value(Texels{g}));
          break;
        case Want::zero:
          EXPECT_TRUE(same(got, ref::zero())) << where;
          break;
        case Want::nan:
          EXPECT_TRUE(all_nan(got)) << where;
          break;
      }
    }
  }
}

// Decoding comes before blending: -1.0 and 1.0 blend to 0.0 at weight 0.5.
TEST_P(LinearRead, CornersAreDecodedBeforeTheBlend) {
  // Blending the raw values first would give (-32768 + 32767) / 2 = -0.5, which decodes to a small
  // negative number. Decoding first gives -1.0 and 1.0, whose midpoint is exactly +0.0.
  GuardedImage g(ImageKind::image2d, 2, 1, 1, ImageSpec::Guard::after, testlib::constants());
  ASSERT_TRUE(g.ok());
  // Access to the texels has to be open before set_texel writes them.
  g.protect_except(nullptr);
  g.image().protect(false);
  const int16_t lo[4] = {-32768, 32767, -32768, 32767}, hi[4] = {32767, -32768, 32767, -32768};
  g.image().set_texel(0, 0, 0, lo);
  g.image().set_texel(1, 0, 0, hi);
  // x = 1.0 gives t = 0.5, so texels 0 and 1 with equal weight; y = 0.5 collapses onto the only
  // row.
  const Color c = call(GetParam(), Fam::d2, 16, g.descriptor(), 1.0f, 0.5f);
  const Color want = {{0.0f, 0.0f, 0.0f, 0.0f}};
  EXPECT_TRUE(same(c, want)) << show(c);
}

// ---------------------------------------------------------------------------
// Random coordinates against the reference; only the reference's corners
// are accessible during each read.

struct Gen {
  // One generator state serves all draws, so adding, dropping or reordering a draw changes every
  // later coordinate of a test.
  std::mt19937 rng;
  explicit Gen(uint32_t seed) : rng(seed) {}
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  // Returns 0 to n - 1; n must be above zero.
  int pick(int n) { return int(rng() % unsigned(n)); }
  // A coordinate on an axis of size s for an address mode, within its limits.
  float coord(ref::Mode m, bool normalized, float s) {
    // u is in texel units until the return. Half of the draws are exact centres or edges, which
    // uniform numbers would hardly ever hit, and they start and end outside the image: for s = 5
    // the centres run from -0.5 to 5.5.
    float u;
    switch (pick(4)) {
      case 0: u = float(pick(int(s) + 2) - 1) + 0.5f; break;  // texel centre: collapses
      case 1: u = float(pick(int(s) + 3) - 1); break;          // texel edge
      default: u = uniform(-1.5f, s + 1.5f); break;
    }
    // From 0.5 to s - 0.5 the taps stay within 0 to s - 1. At the upper end the second tap would
    // be s, but its weight is zero and the axis collapses.
    if (m == ref::Mode::none) u = fminf(fmaxf(u, 0.5f), s - 0.5f);
    if (m == ref::Mode::repeat || m == ref::Mode::mirrored) {
      // One draw in eight lies up to a million periods away, where a float has few bits left for
      // the fraction.
      if (pick(8) == 0) return uniform(-1e6f, 1e6f);
      // Moves the coordinate by -4 to 4 whole periods, so negative values and several wraps are
      // covered.
      return u / s + float(pick(9) - 4);
    }
    return normalized ? u / s : u;
  }
};

struct Shape {
  int w, h, d;
};

// Compares count reads per setting with the reference, for both guard positions. It returns void
// because ASSERT needs that; a failure ends this call only, and the caller goes on with the next
// shape.
void random_against_reference(Build b, Fam f, const Shape& sh, uint32_t seed, int count) {
  for (auto guard : {ImageSpec::Guard::after, ImageSpec::Guard::before}) {
    GuardedImage g(kind_of(f), sh.w, sh.h, sh.d, guard, testlib::constants());
    ASSERT_TRUE(g.ok()) << g.error();
    const ref::Layout l = g.layout();
    // Created anew for each guard position from the same seed, so both positions see the same
    // coordinates.
    Gen gen(seed);
    for (unsigned idx : settings_of(f)) {
      const ref::Mode m = ref::mode_of(idx);
      const bool n = ref::normalized_of(idx);
      for (int r = 0; r < count; ++r) {
        float x = gen.coord(m, n, l.size[0]);
        float y = gen.coord(m, n, l.size[1]);
        float z = gen.coord(m, n, l.size[2]);
        // On a one-row image y = 0.5 is the centre of row 0.
        if (f == Fam::d1) y = 0.5f;
        if (f == Fam::arr1) y = gen.uniform(-1e3f, 1e3f);  // ignored
        // A layer does not follow the address mode, so it is drawn in layer units from one below
        // the first to beyond the last, also for normalized settings.
        if (f == Fam::arr2 || f == Fam::arr1) z = gen.uniform(-1.0f, float(sh.d) + 1.0f);
        ref::Reads reads;
        // Must run while the whole image is open, since the reference reads texels itself; only
        // then is the list of corners known.
        const Color want = reference(f, idx, l, x, y, z, &reads);
        // Checks the generator and not the read: a corner outside the image would mean that coord
        // broke the limits of the mode.
        for (const ref::Corner& c : reads)
          ASSERT_TRUE(c.i >= 0 && c.i < sh.w && c.j >= 0 && c.j < sh.h && c.k >= 0 && c.k < sh.d)
              << "test bug: coordinate outside the limits";
        // Closes everything but the reference's corners, so a tap of weight zero or one replaced
        // by the border faults if it is read.
        g.protect_except(&reads);
        Color got;
        const bool flat = f == Fam::d2 || f == Fam::d1;
        const bool faulted = testlib::faults([&] {
          got = call(b, f, idx, g.descriptor(), x, y, flat ? gen.uniform(-9, 9) : z, kNaN);
        });
        // Reopened before the checks, so the next round's reference can read even after a failed
        // comparison.
        g.protect_except(nullptr);
        char where[200];
        snprintf(where, sizeof where, "%s %u %dx%dx%d (%.9g, %.9g, %.9g) corners %zu", fam_name(f),
                 idx, sh.w, sh.h, sh.d, x, y, z, reads.size());
        ASSERT_FALSE(faulted) << where << ": read a corner that does not contribute";
        // Against the reference any NaN matches any NaN, since the payload depends on the order of
        // operations; BuildsAgree compares payloads between the builds.
        ASSERT_TRUE(ref::same_or_both_nan(got.c, want.c))
            << where << ": " << show(got) << " want " << show(want);
      }
    }
  }
}

TEST_P(LinearRead, RandomCoordinatesMatchTheReferenceAndReadOnlyTheirCorners) {
  const Build b = GetParam();
  const Shape shapes[] = {{1, 1, 1}, {5, 4, 3}, {1, 3, 2}, {4, 1, 2}, {2, 2, 2}};
  // Raised for each family and shape, so no two combinations share a sequence.
  uint32_t seed = 1;
  for (Fam f : {Fam::d2, Fam::d1, Fam::d3, Fam::arr2, Fam::arr1})
    for (const Shape& s0 : shapes) {
      Shape s = s0;
      // The 1D kinds have a single row, and the kinds without slices or layers a depth of one.
      if (f == Fam::d1 || f == Fam::arr1) s.h = 1;
      if (f == Fam::d1 || f == Fam::d2) s.d = 1;
      random_against_reference(b, f, s, seed++, 60);
    }
}

// The builds agree bit for bit on the same random inputs, NaN payloads
// included, wherever no build difference is documented.
TEST(LinearReads, BuildsAgree) {
  // One plain test for all builds, since it needs their results side by side.
  Gen gen(77);
  GuardedImage g3(ImageKind::image3d, 5, 4, 3, ImageSpec::Guard::after, testlib::constants());
  GuardedImage ga(ImageKind::array2d, 5, 4, 3, ImageSpec::Guard::after, testlib::constants());
  ASSERT_TRUE(g3.ok() && ga.ok());
  for (Fam f : {Fam::d2, Fam::d1, Fam::d3, Fam::arr2, Fam::arr1})
    for (unsigned idx : settings_of(f)) {
      const ref::Mode m = ref::mode_of(idx);
      // A 2D read of the 3D image sees its first slice; the 1D, 2D-array and 1D-array reads share
      // the array image.
      const GuardedImage& g = (f == Fam::d3 || f == Fam::d2) ? g3 : ga;
      for (int r = 0; r < 400; ++r) {
        float q[3];
        for (float& v : q) {
          // All three axes are drawn for size 3, the smallest extent of the 5 x 4 x 3 images,
          // which keeps the clamp_none reads inside. No infinity is drawn, so the SSE3 differences
          // for infinite input do not come up.
          v = gen.coord(m, ref::normalized_of(idx), 3.0f);
          // NaN is defined under clamp and clamp to edge.
          if ((m == ref::Mode::border || m == ref::Mode::edge) && gen.pick(10) == 0) v = kNaN;
        }
        Color first = call(Build::SSE3, f, idx, g.descriptor(), q[0], q[1], q[2], 0.0f);
        for (Build b : {Build::SSE41, Build::AVX10}) {
          Color c = call(b, f, idx, g.descriptor(), q[0], q[1], q[2], 0.0f);
          ASSERT_TRUE(same(c, first)) << fam_name(f) << " " << idx << " " << host::build_name(b)
                                      << " (" << q[0] << ", " << q[1] << ", " << q[2] << ")";
        }
      }
    }
}

// ---------------------------------------------------------------------------
// Reads stay inside the image for every coordinate under clamp, clamp to
// edge, repeat and mirrored repeat; repeat results also stay a blend of
// texels and agree across builds for every coordinate.

const float kWild[] = {kNaN,  kInf,     -kInf,    1e38f,   -1e38f,   3e9f,       -3e9f,
                       2147483648.0f, -2147483648.0f, 4294967296.0f, -4294967296.0f, 6e9f,
                       -6e9f, 16777217.0f, -0.0f,   1e-45f,   -1e-45f,  0.9999999f, -1e-10f,
                       1.5f,  -0.5f,    12345.678f};

TEST_P(LinearRead, NoCoordinateLeavesTheImage) {
  const Build b = GetParam();
  const Shape shapes[] = {{1, 1, 1}, {3, 2, 2}, {2, 3, 3}};
  for (Fam f : {Fam::d2, Fam::d1, Fam::d3, Fam::arr2, Fam::arr1})
    for (const Shape& s0 : shapes)
      for (auto guard : {ImageSpec::Guard::after, ImageSpec::Guard::before}) {
        Shape s = s0;
        if (f == Fam::d1 || f == Fam::arr1) s.h = 1;
        if (f == Fam::d1 || f == Fam::d2) s.d = 1;
        GuardedImage g(kind_of(f), s.w, s.h, s.d, guard, testlib::constants());
        ASSERT_TRUE(g.ok()) << g.error();
        for (unsigned idx : settings_of(f)) {
          const ref::Mode m = ref::mode_of(idx);
          if (m == ref::Mode::none) continue;  // the caller's contract
          // Declared outside the lambda so that after a fault it still holds the coordinate that
          // caused it; for this it is set before the read.
          float at[3] = {0, 0, 0};
          std::string problem;
          const bool faulted = testlib::faults([&] {
            // The whole sweep of 22 * 22 * 4 = 1936 reads runs in one faults call per setting.
            for (float x : kWild)
              for (float y : kWild)
                for (float z : {kNaN, -kInf, 1.25f, 3e9f}) {
                  at[0] = x, at[1] = y, at[2] = z;
                  const Color c = call(b, f, idx, g.descriptor(), x, y, z, kNaN);
                  // Only the first problem is kept, but the remaining coordinates are still read,
                  // because each of them could fault.
                  if (!problem.empty()) continue;
                  // A blend of decoded texels lies in [-1, 1]. The negated comparison also catches
                  // NaN, for which both tests are false.
                  if (m == ref::Mode::repeat || m == ref::Mode::mirrored)
                    for (float v : c.c)
                      if (!(v >= -1.0f && v <= 1.0f)) problem = "not a blend of texels: " + show(c);
                  // Only repeat has to agree across the builds for every coordinate; the border
                  // setting, for one, differs on SSE3 for infinities.
                  if (m == ref::Mode::repeat && b != Build::SSE3 &&
                      !same(c, call(Build::SSE3, f, idx, g.descriptor(), x, y, z, kNaN)))
                    problem = "differs from SSE3: " + show(c);
                  if (!problem.empty())
                    problem += " at (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                               std::to_string(z) + ")";
                }
          });
          ASSERT_FALSE(faulted) << fam_name(f) << " " << idx << " (" << at[0] << ", " << at[1]
                                << ", " << at[2] << ") left the image";
          EXPECT_TRUE(problem.empty()) << fam_name(f) << " " << idx << " " << problem;
        }
      }
}

// ---------------------------------------------------------------------------
// The private clamp-to-edge copy returns what slot 530 returns.

TEST_P(LinearRead, PrivateClampEdgeCopyEqualsTheTableMember) {
  const Build b = GetParam();
  // The copy is found by symbol name, which lacks the word transposed that the table member's name
  // carries.
  const std::string name = std::string("__read_2d_ff_unnormalized_linear_clamp_edge_snorm16_rgba_") +
                           host::build_name(b);
  const uintptr_t address = testlib::symbols().address_of(name);
  ASSERT_NE(address, 0u) << name;
  const ReadFn copy = reinterpret_cast<ReadFn>(address);
  const ReadFn member = slot_fn(b, host::tslot::read_2d + 18);
  // Two distinct addresses are required, or the comparison below would test a function against
  // itself.
  ASSERT_NE(copy, member);
  EXPECT_EQ(testlib::slot_name(b, true, host::tslot::read_2d + 18),
            std::string("__read_2d_ff_unnormalized_linear_clamp_edge_transposed_snorm16_rgba_") +
                host::build_name(b));
  for (auto guard : {ImageSpec::Guard::after, ImageSpec::Guard::before}) {
    GuardedImage g(ImageKind::image2d, 5, 3, 1, guard, testlib::constants());
    ASSERT_TRUE(g.ok());
    Gen gen(9);
    std::vector<std::pair<float, float>> inputs = {{2.5f, 1.5f}, {kNaN, kNaN}, {-kInf, kInf}};
    // The 484 pairs of special values are followed by 2000 random ones, which under this mode may
    // lie anywhere, so no input needs to be left out.
    for (float x : kWild)
      for (float y : kWild) inputs.push_back({x, y});
    for (int r = 0; r < 2000; ++r)
      inputs.push_back({gen.coord(ref::Mode::edge, false, 5), gen.coord(ref::Mode::edge, false, 3)});
    for (const auto& in : inputs) {
      const float x = in.first, y = in.second;
      Color a, m;
      ASSERT_FALSE(testlib::faults([&] {
        a = call_fn(copy, g.descriptor(), x, y, kNaN, kNaN);
        m = call_fn(member, g.descriptor(), x, y, kNaN, kNaN);
      }));
      ASSERT_TRUE(same(a, m)) << "(" << x << ", " << y << ") " << show(a) << " vs " << show(m);
      // Checked against the reference too, as the copy and the member could be wrong in the same
      // way.
      ASSERT_TRUE(same(a, ref::read_2d(18, g.layout(), x, y))) << "(" << x << ", " << y << ")";
    }
  }
}

// ---------------------------------------------------------------------------
// Trilinear blend order and the one-slice 3D image.

TEST_P(LinearRead, TrilinearBlendsXThenYThenZ) {
  const Build b = GetParam();
  GuardedImage g(ImageKind::image3d, 4, 4, 4, ImageSpec::Guard::after, testlib::constants());
  ASSERT_TRUE(g.ok());
  const Texels T{g};
  Gen gen(5);
  int order_matters = 0;
  for (int r = 0; r < 3000; ++r) {
    // The range puts t between 0.1 and 2.9, so the lower tap is at most 2 and all eight corners
    // lie in the 4 x 4 x 4 image.
    const float x = gen.uniform(0.6f, 3.4f), y = gen.uniform(0.6f, 3.4f), z = gen.uniform(0.6f, 3.4f);
    const float tx = x - 0.5f, ty = y - 0.5f, tz = z - 0.5f;
    const int i = int(floorf(tx)), j = int(floorf(ty)), k = int(floorf(tz));
    const float wx = frac(tx), wy = frac(ty), wz = frac(tz);
    // A collapsed axis reads fewer corners and cannot tell the blend orders apart.
    if (wx == 0 || wy == 0 || wz == 0) continue;
    const Color want =
        lerp(lerp(lerp(T(i, j, k), T(i + 1, j, k), wx), lerp(T(i, j + 1, k), T(i + 1, j + 1, k), wx), wy),
             lerp(lerp(T(i, j, k + 1), T(i + 1, j, k + 1), wx),
                  lerp(T(i, j + 1, k + 1), T(i + 1, j + 1, k + 1), wx), wy),
             wz);
    // z first, then y, then x: differs in the last bits for some inputs.
    const Color other =
        lerp(lerp(lerp(T(i, j, k), T(i, j, k + 1), wz), lerp(T(i, j + 1, k), T(i, j + 1, k + 1), wz), wy),
             lerp(lerp(T(i + 1, j, k), T(i + 1, j, k + 1), wz),
                  lerp(T(i + 1, j + 1, k), T(i + 1, j + 1, k + 1), wz), wy),
             wx);
    // Counts the inputs where the two orders give different bits. If there were none, the
    // comparison with want would prove nothing about the order, hence the check after the loop.
    order_matters += !same(want, other);
    const Color got = call(b, Fam::d3, 16, g.descriptor(), x, y, z);
    ASSERT_TRUE(same(got, want)) << "(" << x << ", " << y << ", " << z << ") " << show(got)
                                 << " want " << show(want);
  }
  EXPECT_GT(order_matters, 0) << "the inputs do not tell blend orders apart";
}

TEST_P(LinearRead, OneSliceVolumeIsTheBilinearReadOfSliceZero) {
  const Build b = GetParam();
  GuardedImage v(ImageKind::image3d, 5, 4, 1, ImageSpec::Guard::after, testlib::constants());
  ASSERT_TRUE(v.ok());
  // The same texels read as a 2D image.
  img::ImageDescriptor plane = *v.descriptor();
  plane.size[2] = 1.0f;
  Gen gen(3);
  // Under these modes every z maps to slice 0, as there is no other and no border, so z must not
  // influence the result.
  for (unsigned idx : {18u, 26u, 27u, 28u})
    for (int r = 0; r < 300; ++r) {
      const ref::Mode m = ref::mode_of(idx);
      const bool n = ref::normalized_of(idx);
      const float x = gen.coord(m, n, 5), y = gen.coord(m, n, 4);
      // Every third clamp-to-edge read takes a NaN for z, which selects the last slice, here also
      // slice 0.
      const float z = r % 3 == 0 && m == ref::Mode::edge ? kNaN : gen.coord(m, n, 1);
      const Color vol = call(b, Fam::d3, idx, v.descriptor(), x, y, z);
      const Color flat = call(b, Fam::d2, idx, &plane, x, y);
      ASSERT_TRUE(same(vol, flat)) << idx << " (" << x << ", " << y << ", " << z << ")";
    }
  // Unnormalized clamp: z = 0.5 collapses, z = 0.75 blends with a zero slice.
  for (int r = 0; r < 300; ++r) {
    const float x = gen.coord(ref::Mode::border, false, 5), y = gen.coord(ref::Mode::border, false, 4);
    const Color flat = call(b, Fam::d2, 17, &plane, x, y);
    EXPECT_TRUE(same(call(b, Fam::d3, 17, v.descriptor(), x, y, 0.5f), flat));
    // z = 0.75 gives t = 0.25: slice 0 and the outside slice 1 with weight 0.25, so the 2D result
    // is blended with zero.
    EXPECT_TRUE(ref::same_or_both_nan(call(b, Fam::d3, 17, v.descriptor(), x, y, 0.75f).c,
                                      lerp(flat, ref::zero(), 0.25f).c));
  }
}

// ---------------------------------------------------------------------------
// Image arrays: a layer is read like a 2D image, and never mixed.

TEST_P(LinearRead, ArrayLayerReadsLikeATwoDimensionalImage) {
  const Build b = GetParam();
  GuardedImage arr(ImageKind::array2d, 5, 4, 3, ImageSpec::Guard::after, testlib::constants());
  ASSERT_TRUE(arr.ok());
  Gen gen(11);
  // The layer is z rounded to the nearest integer, halves to even, then limited to 0..2: 1.5 and
  // 2.5 both give 2, 0.5 and -0.5 give 0, and 0.50000006, just above the half, gives 1. NaN gives
  // the last layer.
  struct Layer {
    float z;
    int layer;
  } layers[] = {{1.0f, 1}, {1.25f, 1}, {1.4f, 1}, {1.5f, 2}, {1.75f, 2}, {0.5f, 0},
                {2.5f, 2},  {-0.5f, 0}, {-0.7f, 0}, {7.0f, 2}, {kNaN, 2},  {kInf, 2},
                {-kInf, 0}, {0.50000006f, 1}, {1e30f, 2}};
  for (unsigned idx : kLinear)
    for (const Layer& ly : layers) {
      img::ImageDescriptor plane = *arr.descriptor();
      // Moves the start to the chosen layer, so a 2D read of this copy addresses the same texels.
      // Size and maximum coordinate are then set together for a single slice.
      plane.texels += ly.layer * plane.slice_pitch;
      plane.size[2] = 1.0f;
      plane.max_coord[2] = 0;
      // Only the chosen layer is accessible.
      ref::Reads rows;
      // Naming the first texel of each of the four rows opens the chosen layer and leaves the
      // others closed, so mixing in a neighbour faults.
      for (int j = 0; j < 4; ++j) rows.push_back({0, j, ly.layer});
      arr.protect_except(&rows);
      for (int r = 0; r < 40; ++r) {
        const ref::Mode m = ref::mode_of(idx);
        const bool n = ref::normalized_of(idx);
        const float x = gen.coord(m, n, 5), y = gen.coord(m, n, 4);
        Color a, p;
        ASSERT_FALSE(testlib::faults([&] {
          a = call(b, Fam::arr2, idx, arr.descriptor(), x, y, ly.z, kNaN);
          p = call(b, Fam::d2, idx, &plane, x, y);
        })) << idx << " layer " << ly.z << " read another layer";
        ASSERT_TRUE(same(a, p)) << idx << " layer " << ly.z << " (" << x << ", " << y << ")";
      }
      // Access is restored before the next layer sets its own restriction.
      arr.protect_except(nullptr);
    }
  // One layer: every lane-2 value selects it.
  GuardedImage one(ImageKind::array2d, 3, 2, 1, ImageSpec::Guard::before, testlib::constants());
  ASSERT_TRUE(one.ok());
  // NaN, infinities and values beyond the int32 range are all tried as the layer; the expected
  // colour is computed with layer 0.
  for (float z : kWild)
    EXPECT_TRUE(same(call(b, Fam::arr2, 16, one.descriptor(), 1.25f, 1.0f, z),
                     ref::read_2d_arr(16, one.layout(), 1.25f, 1.0f, 0.0f)));
}

TEST_P(LinearRead, OneDimensionalArrayIgnoresLaneOneAndRowPitch) {
  const Build b = GetParam();
  GuardedImage arr(ImageKind::array1d, 5, 1, 3, ImageSpec::Guard::after, testlib::constants());
  ASSERT_TRUE(arr.ok());
  Gen gen(13);
  for (unsigned idx : {17u, 25u})
    for (int r = 0; r < 200; ++r) {
      const float x = gen.coord(ref::Mode::border, ref::normalized_of(idx), 5);
      const float z = gen.uniform(-1, 4);
      // Computed once per x and z, since neither y nor the row pitch may change the result.
      const Color want = ref::read_1d_arr(idx, arr.layout(), x, z);
      for (float y : {0.5f, kNaN, 1e30f, 3.0f, -kInf})
        for (int64_t pitch : {int64_t(40), int64_t(0), int64_t(1) << 31, int64_t(12345678)}) {
          img::ImageDescriptor d = *arr.descriptor();
          // Only the copied descriptor gets the odd pitch. A read that used it to step to another
          // row would leave the image or fetch another texel.
          d.row_pitch = pitch;
          Color c;
          ASSERT_FALSE(testlib::faults([&] { c = call(b, Fam::arr1, idx, &d, x, y, z, kNaN); }));
          ASSERT_TRUE(same(c, want)) << idx << " (" << x << ", " << y << ", " << z << ") pitch "
                                     << pitch << " " << show(c) << " want " << show(want);
        }
    }
}

// Described with one row and read with y = 0.5, every linear slot of the 1D
// and 1D-array sub-tables (the 2D and 2D-array members as well as their own
// clamp-to-border ones) reads row 0 alone, of one layer; row_pitch is not 0,
// and only the pages of that row are accessible.
TEST_P(LinearRead, OneRowImagesReadRowZeroThroughEveryLinearSlot) {
  const Build b = GetParam();
  for (Fam f : {Fam::d1, Fam::arr1})
    for (auto guard : {ImageSpec::Guard::after, ImageSpec::Guard::before}) {
      GuardedImage g(kind_of(f), 5, 1, f == Fam::arr1 ? 3 : 1, guard, testlib::constants());
      ASSERT_TRUE(g.ok()) << g.error();
      // With a pitch of zero, row 1 would be the same memory as row 0, and a read of the wrong row
      // would go unnoticed.
      ASSERT_NE(g.descriptor()->row_pitch, 0);
      const ref::Layout l = g.layout();
      Gen gen(21);
      for (unsigned idx : kLinear)
        for (int r = 0; r < 60; ++r) {
          const ref::Mode m = ref::mode_of(idx);
          const float x = gen.coord(m, ref::normalized_of(idx), 5);
          const float z = f == Fam::arr1 ? gen.uniform(-1.0f, 4.0f) : kNaN;
          // Slots 17 and 25 hold the 1D members; the other linear slots hold 2D or 2D-array
          // members, so the reference changes with the slot. With y = 0.5 and one row, t is 0 for
          // normalized and unnormalized settings alike, which collapses y onto row 0.
          const bool own = idx == 17 || idx == 25;
          ref::Reads reads;
          const Color want = f == Fam::d1
                                 ? (own ? ref::read_1d(idx, l, x, &reads)
                                        : ref::read_2d(idx, l, x, 0.5f, &reads))
                                 : (own ? ref::read_1d_arr(idx, l, x, z, &reads)
                                        : ref::read_2d_arr(idx, l, x, 0.5f, z, &reads));
          // Row 0 of the layer (a read with no corner still opens that row).
          ref::Reads rows = {{0, 0, f == Fam::arr1 ? ref::layer_of(z, 3.0f) : 0}};
          // Confirms that the reference itself stays in the opened row and layer; otherwise a
          // fault below would say nothing about the read.
          for (const ref::Corner& c : reads) ASSERT_TRUE(c.j == 0 && c.k == rows[0].k);
          g.protect_except(&rows);
          Color got;
          const bool faulted =
              testlib::faults([&] { got = call(b, f, idx, g.descriptor(), x, 0.5f, z, kNaN); });
          g.protect_except(nullptr);
          ASSERT_FALSE(faulted) << fam_name(f) << " " << idx << " x=" << x << " z=" << z;
          ASSERT_TRUE(ref::same_or_both_nan(got.c, want.c))
              << fam_name(f) << " " << idx << " x=" << x << " z=" << z << ": " << show(got)
              << " want " << show(want);
        }
    }
}

IMG_INSTANTIATE_PER_BUILD(LinearRead);

}  // namespace
