// What is measured: the scenes the samples walk and the table of cases, one
// row a case holding everything about it (name, how it is called, which
// slot, where its samples fall, what it is compared with). Adding a case is
// adding a row; the drivers, the agreement check, the reports and the
// instruction counts take every row as it comes. The targets the reports
// check are the table after it.
#pragma once

#include <stdint.h>

#include <string_view>

#include "bench/scalar.h"
#include "host/host.h"

namespace throughput {

// How the samples walk over the image.
enum class Scene {
  magnified,  // 1024 x 1024, coordinates move 0.93 texel per sample
  minified,   // 4096 x 4096, coordinates move 3.7 texels per sample
};
constexpr Scene kScenes[] = {Scene::magnified, Scene::minified};

struct SceneInfo {
  const char* name;
  const char* rows;  // the label of the writes, which fill whole rows
  int side;          // of the square image
  float step;        // texels a sample, in x and from row to row
};
constexpr SceneInfo kSceneInfo[] = {{"1024^2 x0.93", "1024^2 rows", 1024, 0.93f},
                                    {"4096^2 x3.7", "4096^2 rows", 4096, 3.7f}};
constexpr const SceneInfo& scene_info(Scene s) { return kSceneInfo[int(s)]; }
inline const char* scene_name(Scene s) { return scene_info(s).name; }

// How a case is called.
enum class Kind {
  read,       // one sample a call, float coordinates, a row walk from a C++ loop
  read_int,   // the same with integer coordinates
  write,      // one texel a call, every texel of a row
  write_run,  // one call a row
  quad,       // four-sample read from the assembly loop (results in registers)
  octet,      // eight-sample read from the assembly loop
  quad3d,     // four-sample 3D read from the assembly loop
  span,       // span read, one call a row, next to the four-sample read
};

// Where the lanes of a several-sample read fall (1024^2 image; a row walk
// follows the scene).
enum class Lanes {
  walk,        // consecutive samples of a row walk
  run,         // texel centres of four consecutive columns: nearest_run
  contiguous,  // one texel apart: taps 4q + k and 4q + k + 1
  stride2,     // two texels apart: taps 8q + 2k and 8q + 2k + 1
  gather,      // 2 x 2 pixel quads 0.93 texel apart
  border,      // 2 x 2 quads down the left edge, lanes 0 and 2 outside
};

// The image a case reads: the scene's, a 1024 x 1024 x 2 volume (samples
// halfway between its slices) or array (layer 1), or for a span case the
// 4096 x 4096 image (else a span reads the 1024 x 1024 one).
enum class Surface { scene, volume, array, wide };
// The third coordinate of every sample of a case on the surface.
constexpr float surface_z(Surface s) {
  return s == Surface::volume ? 0.5f : s == Surface::array ? 1.0f : 0.0f;
}

// Where the samples of a span case fall, or of a read that walks a
// geometry of its own in place of the scene's (count > 0): row r of `rows`
// has `count` samples from (ox, oy + r) on by (dx, dy) (normalized:
// everything over the image size); sample i is at origin + float(i) * step,
// a span's first_index is 0.
struct Geometry {
  float ox, oy, dx, dy;
  uint64_t count;
  unsigned rows;
  bool normalized;
};

// The scalar sampler a case is compared with (span cases have none: they
// are compared with the four-sample read at the same positions).
struct Baseline {
  ReadFn read = nullptr;
  ReadIntFn read_int = nullptr;
  WriteFn write = nullptr;
  RunWriteFn write_run = nullptr;
  constexpr Baseline() = default;
  constexpr Baseline(ReadFn f) : read(f) {}
  constexpr Baseline(ReadIntFn f) : read_int(f) {}
  constexpr Baseline(WriteFn f) : write(f) {}
  constexpr Baseline(RunWriteFn f) : write_run(f) {}
};

struct Case {
  const char* name;
  Kind kind;
  bool plain;          // FunctionTable (else FunctionTableTransposed)
  unsigned slot;       // first slot of the sub-table, or the single slot
  unsigned index;      // sampler index added to slot
  bool both_scenes;    // else the magnified scene only
  Baseline scalar;
  Lanes lanes = Lanes::walk;
  Surface surface = Surface::scene;
  Geometry geometry = {};
  bool library = true;  // false: the host loop alone, for the scalar column
};

namespace cases {

namespace sm = img::sampler;
constexpr unsigned kNearestEdge = sm::index(sm::clamp_edge, true, sm::nearest);
constexpr unsigned kNearestBorder = sm::index(sm::clamp, true, sm::nearest);
constexpr unsigned kLinearEdge = sm::index(sm::clamp_edge, true, sm::linear);
constexpr unsigned kLinearBorder = sm::index(sm::clamp, true, sm::linear);
constexpr unsigned kLinearEdgeU = sm::index(sm::clamp_edge, false, sm::linear);
constexpr unsigned kNearestEdgeU = sm::index(sm::clamp_edge, false, sm::nearest);
constexpr unsigned kNearestBorderU = sm::index(sm::clamp, false, sm::nearest);
constexpr unsigned kNearestNoneU = sm::index(sm::clamp_none, false, sm::nearest);
constexpr unsigned kLinearBorderU = sm::index(sm::clamp, false, sm::linear);

// A single-sample read or a write, through the transposed table unless
// `plain`.
constexpr Case single(const char* name, Kind kind, unsigned slot, unsigned index, bool both,
                      Baseline scalar, Surface surface = Surface::scene, bool plain = false) {
  return Case{name, kind, plain, slot, index, both, scalar, Lanes::walk, surface, {}, true};
}
// A read of any kind but span walking geometry g, texel-major; the
// magnified scene only.
constexpr Case walk(const char* name, Kind kind, unsigned slot, unsigned index, Geometry g,
                    ReadFn scalar, Surface surface = Surface::scene) {
  return Case{name, kind, kind != Kind::read, slot, index, false, scalar, Lanes::walk, surface,
              g, true};
}
// A four- or eight-sample read, texel-major unless `plain` is false (then
// channel-major, through the transposed table: `slot` is that table's); a
// 2D row walk runs in both scenes.
constexpr Case several(const char* name, Kind kind, unsigned slot, unsigned index, Lanes lanes,
                       ReadFn scalar, bool plain = true) {
  return Case{name,  kind, plain, slot, index, lanes == Lanes::walk && kind != Kind::quad3d,
              scalar, lanes, kind == Kind::quad3d ? Surface::volume : Surface::scene, {}, true};
}
constexpr Case span(const char* name, bool plain, unsigned index, Geometry g,
                    Surface surface = Surface::scene) {
  return Case{name, Kind::span, plain, plain ? host::slot::span_2d : host::tslot::span_2d,
              index, false, {}, Lanes::walk, surface, g, true};
}

// Span geometries: unnormalized steps along a row, slanted, fractional and
// general; the nearest row run from texel centres; a normalized walk for
// the group wrappers.
constexpr Geometry kStep1 = {0.8f, 0.3f, 1.0f, 0.0f, 1020, 1000, false};
constexpr Geometry kStep2 = {0.8f, 0.3f, 2.0f, 0.0f, 508, 1000, false};
constexpr Geometry kSlant = {0.8f, 0.3f, 1.0f, 1.0f, 512, 500, false};
constexpr Geometry kFraction = {0.8f, 0.3f, 0.93f, 0.0f, 1096, 1000, false};
constexpr Geometry kGeneral = {0.8f, 0.3f, 0.93f, 0.37f, 1096, 600, false};
constexpr Geometry kCentres = {0.5f, 0.5f, 1.0f, 0.0f, 1024, 1000, false};
constexpr Geometry kWrapper = {0.25f, 0.25f, 0.93f, 0.0f, 1096, 1000, true};
// Fraction runs next to the integer steps 1 and 2 (the same origin and
// count), and the integer step 4 with its neighbour on the 4096-wide image.
constexpr Geometry kNear1 = {0.8f, 0.3f, 1.0014f, 0.0f, 1020, 1000, false};
constexpr Geometry kNear2 = {0.8f, 0.3f, 2.0014f, 0.0f, 508, 1000, false};
constexpr Geometry kStep4 = {0.8f, 0.3f, 4.0f, 0.0f, 1020, 1000, false};
constexpr Geometry kNear4 = {0.8f, 0.3f, 4.0014f, 0.0f, 1020, 1000, false};

// The texel walk of the 1024 x 1024 image that the goals are stated on:
// unnormalized, rows one texel apart, x = -0.7 + i (W + 1.4) / 1024 for
// 1024 samples a row (a little over a texel a sample, from outside the left
// edge to outside the right one); the span's general step adds dy = 0.005.
constexpr float kTexelStep = (1024 + 1.4f) / 1024;
constexpr Geometry kTexels = {-0.7f, -0.7f, kTexelStep, 0.0f, 1024, 1024, false};
constexpr Geometry kTexelsSlope = {-0.7f, -0.7f, kTexelStep, 0.005f, 1024, 1024, false};

// A span read in both layouts: texel-major, and channel-major (" cm").
#define IMG_SPAN_CASE(name, index, ...) \
  span(name, true, index, __VA_ARGS__), span(name " cm", false, index, __VA_ARGS__)

using host::slot::read4_2d, host::slot::read4_3d, host::slot::read8_2d;

// The cases in the order the reports print them.
inline constexpr Case kCases[] = {
    // The host loop calling a function that does nothing (scalar column).
    Case{"call only (no-op)", Kind::read, false, 0, 0, false, no_op, Lanes::walk, Surface::scene,
         {}, false},
    // Single-sample reads, normalized clamp_edge; integer coordinates clamp_edge.
    single("nearest 2D", Kind::read, host::tslot::read_2d, kNearestEdge, true, scalar_nearest_2d),
    single("bilinear 2D", Kind::read, host::tslot::read_2d, kLinearEdge, true, scalar_bilinear_2d),
    single("trilinear 3D", Kind::read, host::tslot::read_3d, kLinearEdge, false,
           scalar_trilinear_3d, Surface::volume),
    single("nearest 3D", Kind::read, host::tslot::read_3d, kNearestEdge, false, scalar_nearest_3d,
           Surface::volume),
    single("nearest array", Kind::read, host::tslot::read_2d_arr, kNearestEdge, false,
           scalar_nearest_array, Surface::array),
    single("bilinear array", Kind::read, host::tslot::read_2d_arr, kLinearEdge, false,
           scalar_bilinear_array, Surface::array),
    single("integer-coord 2D", Kind::read_int, host::tslot::read_2d_fi, sm::clamp_edge, true,
           scalar_int_read_2d),
    // Writes: write_2d_fi every texel of a row; write_array_2d_fi one call a row.
    single("write texel", Kind::write, host::tslot::write_2d_fi, 0, true, scalar_write_texel),
    single("write run", Kind::write_run, host::slot::write_array_2d, 0, true, scalar_write_run,
           Surface::scene, true),
    // Four- and eight-sample reads, texel-major unless " cm", normalized clamp_edge
    // (border: normalized clamp).
    several("read4 near run", Kind::quad, read4_2d, kNearestEdge, Lanes::run, scalar_nearest_2d),
    several("read4 near gather", Kind::quad, read4_2d, kNearestEdge, Lanes::gather,
            scalar_nearest_2d),
    several("read4 near border", Kind::quad, read4_2d, kNearestBorder, Lanes::border,
            scalar_nearest_border),
    several("read4 near row", Kind::quad, read4_2d, kNearestEdge, Lanes::walk, scalar_nearest_2d),
    several("read8 near row", Kind::octet, read8_2d, kNearestEdge, Lanes::walk, scalar_nearest_2d),
    several("read4 lin contig", Kind::quad, read4_2d, kLinearEdge, Lanes::contiguous,
            scalar_bilinear_2d),
    several("read4 lin stride2", Kind::quad, read4_2d, kLinearEdge, Lanes::stride2,
            scalar_bilinear_2d),
    several("read4 lin gather", Kind::quad, read4_2d, kLinearEdge, Lanes::gather,
            scalar_bilinear_2d),
    several("read4 lin border", Kind::quad, read4_2d, kLinearBorder, Lanes::border,
            scalar_bilinear_border),
    several("read4 lin row", Kind::quad, read4_2d, kLinearEdge, Lanes::walk, scalar_bilinear_2d),
    several("read8 lin row", Kind::octet, read8_2d, kLinearEdge, Lanes::walk, scalar_bilinear_2d),
    several("read8 lin row cm", Kind::octet, host::tslot::read8_2d, kLinearEdge, Lanes::walk,
            scalar_bilinear_2d, false),
    // Four-sample 3D reads, a row walk of the volume.
    several("read4 3D near row", Kind::quad3d, read4_3d, kNearestEdge, Lanes::walk,
            scalar_nearest_3d),
    several("read4 3D trilin row", Kind::quad3d, read4_3d, kLinearEdge, Lanes::walk,
            scalar_trilinear_3d),
    several("read4 3D trilin row cm", Kind::quad3d, host::tslot::read4_3d, kLinearEdge,
            Lanes::walk, scalar_trilinear_3d, false),
    // Span reads. Unnormalized clamp_edge bilinear: unit-step stream, step
    // 2, slanted integer-step run, fraction run, general loop.
    IMG_SPAN_CASE("span edge k1", kLinearEdgeU, kStep1),
    IMG_SPAN_CASE("span edge k2", kLinearEdgeU, kStep2),
    IMG_SPAN_CASE("span edge slant", kLinearEdgeU, kSlant),
    IMG_SPAN_CASE("span edge frac", kLinearEdgeU, kFraction),
    IMG_SPAN_CASE("span edge general", kLinearEdgeU, kGeneral),
    // Clamp to border, unnormalized: nearest row run; bilinear integer-step
    // row run, raw-blend row run, diagonal run, fraction run.
    IMG_SPAN_CASE("span bord near row", kNearestBorderU, kCentres),
    IMG_SPAN_CASE("span bord lin k1", kLinearBorderU, kStep1),
    IMG_SPAN_CASE("span bord lin k2", kLinearBorderU, kStep2),
    IMG_SPAN_CASE("span bord lin slant", kLinearBorderU, kSlant),
    IMG_SPAN_CASE("span bord lin frac", kLinearBorderU, kFraction),
    // A group-wrapper setting: normalized bilinear clamp_edge.
    IMG_SPAN_CASE("span wrap lin edge", kLinearEdge, kWrapper),
    // Fraction runs of the steps next to the integer steps above, and step
    // 4 against 4.0014 on the 4096-wide image, in both bodies.
    IMG_SPAN_CASE("span edge f1.0014", kLinearEdgeU, kNear1),
    IMG_SPAN_CASE("span edge f2.0014", kLinearEdgeU, kNear2),
    IMG_SPAN_CASE("span edge k4 4096", kLinearEdgeU, kStep4, Surface::wide),
    IMG_SPAN_CASE("span edge f4.0014 4096", kLinearEdgeU, kNear4, Surface::wide),
    IMG_SPAN_CASE("span bord lin f1.0014", kLinearBorderU, kNear1),
    IMG_SPAN_CASE("span bord lin f2.0014", kLinearBorderU, kNear2),
    // The texel walk (kTexels), unnormalized clamp_edge: single-sample,
    // four-sample (consecutive samples: taps 4q + k and 4q + k + 1 but
    // where the walk's extra 0.0014 a sample adds up to a texel),
    // eight-sample reads and the span's general loop.
    walk("nearest 2D u", Kind::read, host::tslot::read_2d, kNearestEdgeU, kTexels,
         scalar_nearest_2d_u),
    // Address mode none on the same walk: it reads as clamp to edge does, off
    // the image too, so the clamp-to-edge sampler is its baseline.
    walk("nearest 2D none u", Kind::read, host::tslot::read_2d, kNearestNoneU, kTexels,
         scalar_nearest_2d_u),
    walk("bilinear 2D u", Kind::read, host::tslot::read_2d, kLinearEdgeU, kTexels,
         scalar_bilinear_2d_u),
    walk("trilinear 3D u", Kind::read, host::tslot::read_3d, kLinearEdgeU, kTexels,
         scalar_trilinear_3d_u, Surface::volume),
    walk("read4 near u", Kind::quad, read4_2d, kNearestEdgeU, kTexels, scalar_nearest_2d_u),
    walk("read4 lin contig u", Kind::quad, read4_2d, kLinearEdgeU, kTexels,
         scalar_bilinear_2d_u),
    walk("read8 lin u", Kind::octet, read8_2d, kLinearEdgeU, kTexels, scalar_bilinear_2d_u),
    IMG_SPAN_CASE("span edge general u", kLinearEdgeU, kTexelsSlope),
    // The same walk through the clamp-to-border body's general loop.
    IMG_SPAN_CASE("span bord lin general u", kLinearBorderU, kTexelsSlope),
};
#undef IMG_SPAN_CASE

}  // namespace cases

using cases::kCases;
constexpr int kCaseCount = sizeof kCases / sizeof *kCases;

inline int id(const Case& c) { return int(&c - kCases); }

// The row named `name`; a name no row has does not compile.
int no_such_case();
consteval int case_id(std::string_view name) {
  for (int i = 0; i < kCaseCount; ++i)
    if (name == kCases[i].name) return i;
  return no_such_case();
}

constexpr bool names_unique() {
  for (int i = 0; i < kCaseCount; ++i)
    for (int j = 0; j < i; ++j)
      if (std::string_view(kCases[i].name) == kCases[j].name) return false;
  return true;
}
static_assert(names_unique(), "the reports and the instruction counts key cases by name");

inline bool is_span(const Case& c) { return c.kind == Kind::span; }
// Whether the case walks a geometry of its own (every span case does).
inline bool has_geometry(const Case& c) { return c.geometry.count > 0; }
// The third coordinate of the case's samples: surface_z, or on the volume
// halfway between its slices in texels for an unnormalized walk.
inline float sample_z(const Case& c) {
  const bool texels = has_geometry(c) && !c.geometry.normalized;
  return c.surface == Surface::volume && texels ? 1.0f : surface_z(c.surface);
}
inline bool has_scene(const Case& c, Scene s) { return s == Scene::magnified || c.both_scenes; }
// The scene as it applies to the case: writes fill whole rows of the
// scene's image, the several-sample reads that are not a row walk follow
// one fetch path on the 1024^2 image, the cases with a geometry walk it.
const char* scene_label(const Case& c, Scene s);

// ---------------------------------------------------------------------------
// The targets: the goals, in core cycles a sample (medians of one run). A
// row prints one line for each subject and scene it applies to:
// "target <subject> <what>[, <case a> / <case b>][, <scene>]", where the
// cases are named for case_ratio, the scene for every_scene, and "%g" in
// `what` is the limit; then "met" or "MISSED" with the figure, or "n/a"
// where a figure is missing; cycles and case_ratio rows check one build
// (AVX10 unless named). A build_ratio row prints "<what>, <case>,
// <scene>" for every case (a span case: its span read), when both builds
// were measured. Consecutive rows of one check print subject by subject.

enum class Check {
  cycles,       // cycles a sample of case a <= limit
  case_ratio,   // cycles of case a / cycles of case b, one subject, <= limit
  build_ratio,  // cycles of build `slow` / of build `fast`, every case, <= limit
};

// Case b of a case_ratio row: the four-sample read at the positions of
// span case a (its stand-in), which takes whichever fetch path the
// positions allow; or the same with each group's lanes in the order 1, 0,
// 3, 2 (the gather stand-in), so that it takes its gather path.
constexpr int kRead4 = -2;
constexpr int kRead4Gather = -3;

struct Target {
  Check check;
  const char* what;
  double limit;
  int a = -1, b = -1;
  bool every_scene = false;  // each scene the case has, else the magnified one
  host::Build slow = host::Build::SSE3, fast = host::Build::SSE41;
  host::Build build = host::Build::AVX10;  // the build a cycles or case_ratio row checks
};

// The span general loop's four rows (both walks, both layouts) against
// stand-in b.
#define IMG_GENERAL_TARGETS(what, b)                                                        \
  Target{Check::case_ratio, what, 1.0, case_id("span edge general u"), b},                   \
      Target{Check::case_ratio, what, 1.0, case_id("span edge general u cm"), b},            \
      Target{Check::case_ratio, what, 1.0, case_id("span edge general"), b},                 \
      Target{Check::case_ratio, what, 1.0, case_id("span edge general cm"), b}

inline constexpr Target kTargets[] = {
    // Single-sample reads on the texel walk.
    {Check::cycles, "single-sample bilinear 2D <= %g cyc", 20.0, case_id("bilinear 2D u")},
    {Check::cycles, "single-sample nearest <= %g cyc", 7.0, case_id("nearest 2D u")},
    {Check::cycles, "single-sample trilinear 3D <= %g cyc", 36.0, case_id("trilinear 3D u")},
    // Several-sample reads: the texel walk, and 2 x 2 pixel quads.
    {Check::cycles, "four-sample bilinear, contiguous lanes <= %g cyc", 9.0,
     case_id("read4 lin contig u")},
    {Check::cycles, "eight-sample bilinear <= %g cyc", 8.5, case_id("read8 lin u")},
    {Check::cycles, "four-sample nearest <= %g cyc", 4.0, case_id("read4 near u")},
    {Check::cycles, "four-sample bilinear gather <= %g cyc", 12.0, case_id("read4 lin gather")},
    // The span's general loop, which makes all sixteen loads of every
    // group, against the four-sample read at the same positions doing the
    // same: its gather path (the gather stand-in) ...
    IMG_GENERAL_TARGETS("span general loop <= %gx four-sample gather", kRead4Gather),
    // ... and against the four-sample read on whichever path it takes there
    // (on the "u" walk mostly its contiguous run, ten loads a call).
    IMG_GENERAL_TARGETS("span general loop <= %gx four-sample read", kRead4),
    // Every integer-step run against the fraction run of the step 0.0014
    // above it, same origin and count.
    {Check::case_ratio, "integer-step run <= %gx fraction run", 1.0, case_id("span edge k1"),
     case_id("span edge f1.0014")},
    {Check::case_ratio, "integer-step run <= %gx fraction run", 1.0, case_id("span edge k1 cm"),
     case_id("span edge f1.0014 cm")},
    {Check::case_ratio, "integer-step run <= %gx fraction run", 1.0, case_id("span edge k2"),
     case_id("span edge f2.0014")},
    {Check::case_ratio, "integer-step run <= %gx fraction run", 1.0, case_id("span edge k2 cm"),
     case_id("span edge f2.0014 cm")},
    {Check::case_ratio, "integer-step run <= %gx fraction run", 1.0,
     case_id("span edge k4 4096"), case_id("span edge f4.0014 4096")},
    {Check::case_ratio, "integer-step run <= %gx fraction run", 1.0,
     case_id("span edge k4 4096 cm"), case_id("span edge f4.0014 4096 cm")},
    {Check::case_ratio, "integer-step run <= %gx fraction run", 1.0,
     case_id("span bord lin k1"), case_id("span bord lin f1.0014")},
    {Check::case_ratio, "integer-step run <= %gx fraction run", 1.0,
     case_id("span bord lin k1 cm"), case_id("span bord lin f1.0014 cm")},
    {Check::case_ratio, "integer-step run <= %gx fraction run", 1.0,
     case_id("span bord lin k2"), case_id("span bord lin f2.0014")},
    {Check::case_ratio, "integer-step run <= %gx fraction run", 1.0,
     case_id("span bord lin k2 cm"), case_id("span bord lin f2.0014 cm")},
    // The oldest build against the next on every row.
    {Check::build_ratio, "SSE3 <= %gx SSE41", 1.3, -1, -1, true, host::Build::SSE3,
     host::Build::SSE41},
};
#undef IMG_GENERAL_TARGETS

// Whether a target compares span case c with its gather stand-in.
inline bool has_gather_yardstick(const Case& c) {
  for (const Target& t : kTargets)
    if (t.b == kRead4Gather && t.a == id(c)) return true;
  return false;
}

}  // namespace throughput
