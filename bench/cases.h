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
  quad_body,  // the store function behind a four-sample entry's adapter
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

// The image a case reads: the scene's, or a 1024 x 1024 x 2 volume (samples
// halfway between its slices) or array (layer 1).
enum class Surface { scene, volume, array };
// The third coordinate of every sample of a case on the surface.
constexpr float surface_z(Surface s) {
  return s == Surface::volume ? 0.5f : s == Surface::array ? 1.0f : 0.0f;
}

// A span case: row r of `rows` has origin (ox, oy + r) and step (dx, dy),
// first_index 0, `count` samples (normalized: everything over the image
// size).
struct SpanGeometry {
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
  SpanGeometry span = {};
  bool library = true;  // false: the host loop alone, for the scalar column
};

namespace cases {

namespace sm = img::sampler;
constexpr unsigned kNearestEdge = sm::index(sm::clamp_edge, true, sm::nearest);
constexpr unsigned kNearestBorder = sm::index(sm::clamp, true, sm::nearest);
constexpr unsigned kLinearEdge = sm::index(sm::clamp_edge, true, sm::linear);
constexpr unsigned kLinearBorder = sm::index(sm::clamp, true, sm::linear);
constexpr unsigned kLinearEdgeU = sm::index(sm::clamp_edge, false, sm::linear);
constexpr unsigned kNearestBorderU = sm::index(sm::clamp, false, sm::nearest);
constexpr unsigned kLinearBorderU = sm::index(sm::clamp, false, sm::linear);

// A single-sample read or a write, through the transposed table unless
// `plain`.
constexpr Case single(const char* name, Kind kind, unsigned slot, unsigned index, bool both,
                      Baseline scalar, Surface surface = Surface::scene, bool plain = false) {
  return Case{name, kind, plain, slot, index, both, scalar, Lanes::walk, surface, {}, true};
}
// A four- or eight-sample read, texel-major; a row walk runs in both scenes.
constexpr Case several(const char* name, Kind kind, unsigned slot, unsigned index, Lanes lanes,
                       ReadFn scalar) {
  return Case{name,  kind, true, slot, index, lanes == Lanes::walk && kind != Kind::quad3d,
              scalar, lanes, kind == Kind::quad3d ? Surface::volume : Surface::scene, {}, true};
}
constexpr Case span(const char* name, bool plain, unsigned index, SpanGeometry g) {
  return Case{name, Kind::span, plain, plain ? host::slot::span_2d : host::tslot::span_2d,
              index, false, {}, Lanes::walk, Surface::scene, g, true};
}

// Span geometries: unnormalized steps along a row, slanted, fractional and
// general; the nearest row run from texel centres; a normalized walk for
// the group wrappers.
constexpr SpanGeometry kStep1 = {0.8f, 0.3f, 1.0f, 0.0f, 1020, 1000, false};
constexpr SpanGeometry kStep2 = {0.8f, 0.3f, 2.0f, 0.0f, 508, 1000, false};
constexpr SpanGeometry kSlant = {0.8f, 0.3f, 1.0f, 1.0f, 512, 500, false};
constexpr SpanGeometry kFraction = {0.8f, 0.3f, 0.93f, 0.0f, 1096, 1000, false};
constexpr SpanGeometry kGeneral = {0.8f, 0.3f, 0.93f, 0.37f, 1096, 600, false};
constexpr SpanGeometry kCentres = {0.5f, 0.5f, 1.0f, 0.0f, 1024, 1000, false};
constexpr SpanGeometry kWrapper = {0.25f, 0.25f, 0.93f, 0.0f, 1096, 1000, true};

// A span read in both layouts: texel-major, and channel-major (" cm").
#define IMG_SPAN_CASE(name, index, geometry) \
  span(name, true, index, geometry), span(name " cm", false, index, geometry)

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
    single("bilinear array", Kind::read, host::tslot::read_2d_arr, kLinearEdge, false,
           scalar_bilinear_array, Surface::array),
    single("integer-coord 2D", Kind::read_int, host::tslot::read_2d_fi, sm::clamp_edge, true,
           scalar_int_read_2d),
    // Writes: write_2d_fi every texel of a row; write_array_2d_fi one call a row.
    single("write texel", Kind::write, host::tslot::write_2d_fi, 0, true, scalar_write_texel),
    single("write run", Kind::write_run, host::slot::write_array_2d, 0, true, scalar_write_run,
           Surface::scene, true),
    // Four- and eight-sample reads, texel-major, normalized clamp_edge
    // (border: normalized clamp); "bd" calls the body's store function, no
    // adapter.
    several("read4 near run", Kind::quad, read4_2d, kNearestEdge, Lanes::run, scalar_nearest_2d),
    several("read4 near run bd", Kind::quad_body, read4_2d, kNearestEdge, Lanes::run,
            scalar_nearest_2d),
    several("read4 near gather", Kind::quad, read4_2d, kNearestEdge, Lanes::gather,
            scalar_nearest_2d),
    several("read4 near border", Kind::quad, read4_2d, kNearestBorder, Lanes::border,
            scalar_nearest_border),
    several("read4 near row", Kind::quad, read4_2d, kNearestEdge, Lanes::walk, scalar_nearest_2d),
    several("read8 near row", Kind::octet, read8_2d, kNearestEdge, Lanes::walk, scalar_nearest_2d),
    several("read4 lin contig", Kind::quad, read4_2d, kLinearEdge, Lanes::contiguous,
            scalar_bilinear_2d),
    several("read4 lin contig bd", Kind::quad_body, read4_2d, kLinearEdge, Lanes::contiguous,
            scalar_bilinear_2d),
    several("read4 lin stride2", Kind::quad, read4_2d, kLinearEdge, Lanes::stride2,
            scalar_bilinear_2d),
    several("read4 lin gather", Kind::quad, read4_2d, kLinearEdge, Lanes::gather,
            scalar_bilinear_2d),
    several("read4 lin border", Kind::quad, read4_2d, kLinearBorder, Lanes::border,
            scalar_bilinear_border),
    several("read4 lin row", Kind::quad, read4_2d, kLinearEdge, Lanes::walk, scalar_bilinear_2d),
    several("read8 lin row", Kind::octet, read8_2d, kLinearEdge, Lanes::walk, scalar_bilinear_2d),
    // Four-sample 3D reads, a row walk of the volume.
    several("read4 3D near row", Kind::quad3d, read4_3d, kNearestEdge, Lanes::walk,
            scalar_nearest_3d),
    several("read4 3D trilin row", Kind::quad3d, read4_3d, kLinearEdge, Lanes::walk,
            scalar_trilinear_3d),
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
inline bool has_scene(const Case& c, Scene s) { return s == Scene::magnified || c.both_scenes; }
// The scene as it applies to the case: writes fill whole rows of the
// scene's image, the several-sample reads that are not a row walk follow
// one fetch path on the 1024^2 image.
const char* scene_label(const Case& c, Scene s);

// ---------------------------------------------------------------------------
// The targets. A row prints one line for each subject and scene it applies
// to: "target <subject> <what>[, <case a>][, <scene>]", where the case is
// named for case_ratio, the scene for every_scene, and "%g" in `what` is the
// limit; then "met" or "MISSED" with the figure, or "n/a" where a figure is
// missing. A build_ratio row prints "<what>, <case>, <scene>" for every case
// but the span reads, when both builds were measured. Consecutive rows of
// one check print subject by subject.

enum class Check {
  cycles,       // cycles a sample of case a <= limit
  case_ratio,   // cycles of case a / cycles of case b, one subject, <= limit
  build_ratio,  // cycles of build `slow` / of build `fast`, every case, <= limit
};

struct Target {
  Check check;
  const char* what;
  double limit;
  int a = -1, b = -1;
  bool every_scene = false;  // each scene the case has, else the magnified one
  host::Build slow = host::Build::SSE3, fast = host::Build::SSE41;
};

inline constexpr Target kTargets[] = {
    {Check::cycles, "bilinear 2D read <= %g cyc", 20.0, case_id("bilinear 2D"), -1, true},
    {Check::build_ratio, "SSE3 <= %gx SSE41", 1.3, -1, -1, true, host::Build::SSE3,
     host::Build::SSE41},
    {Check::cycles, "four-sample nearest row run <= %g cyc/sample", 4.0, case_id("read4 near run")},
    {Check::cycles, "four-sample contiguous_run <= %g cyc/sample", 6.0,
     case_id("read4 lin contig")},
    {Check::cycles, "four-sample bilinear gather <= %g cyc/sample", 12.0,
     case_id("read4 lin gather")},
    {Check::case_ratio, "adapter <= %gx body", 1.1, case_id("read4 near run"),
     case_id("read4 near run bd")},
    {Check::case_ratio, "adapter <= %gx body", 1.1, case_id("read4 lin contig"),
     case_id("read4 lin contig bd")},
};

}  // namespace throughput
