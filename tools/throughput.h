// Throughput of the entry points, measured the way a host calls them: through
// their table slots, with function pointers of the right prototypes, against a
// plain scalar sampler written like a naive runtime. Shared by the probe (a
// short run) and the benchmarks (bench/), so both print the same figures.
//
// The machine has no usable hardware counters and its clock drifts, so
// cycles are time-stamp-counter ticks (constant rate, calibrated against
// steady_clock), figures are medians of several repetitions, and ratios are
// only formed between figures of one run.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace throughput {

uint64_t tsc();
// TSC ticks per nanosecond, measured against steady_clock over the given time.
double calibrate_tsc(double milliseconds);
// The core clock in GHz right now, from a chain of dependent adds (about 5 ms
// at 4 GHz); for information, the figures stay in TSC ticks.
double core_ghz_estimate();
// Keeps the calling thread on the processor it runs on.
bool pin_to_current_cpu();

// How the samples walk over the image.
enum class Scene {
  magnified,  // 1024 x 1024, coordinates move 0.93 texel per sample
  minified,   // 4096 x 4096, coordinates move 3.7 texels per sample
};
constexpr Scene kScenes[] = {Scene::magnified, Scene::minified};
const char* scene_name(Scene s);

enum class Op {
  call_only,       // the host loop calling a function that does nothing (scalar column)
  nearest_2d,      // read_2d_ff, normalized nearest clamp_edge
  bilinear_2d,     // read_2d_ff, normalized linear clamp_edge
  trilinear_3d,    // read_3d_ff, normalized linear clamp_edge (magnified scene only)
  bilinear_array,  // read_2d_arr_ff, normalized linear clamp_edge (magnified scene only)
  int_read_2d,     // read_2d_fi clamp_edge, integer coordinates
  write_texel,     // write_2d_fi, every texel of a row
  write_run,       // write_array_2d_fi texel-major, one call per row
  // Four- and eight-sample reads, texel-major, called from an assembly loop.
  // Normalized clamp_edge (border: normalized clamp). The path ops place
  // their lanes so that one fetch path serves every call (1024^2 image only);
  // the row ops walk a row like the single-sample reads (both scenes).
  read4_nearest_run,      // four consecutive texels of a row: nearest_run
  read4_nearest_run_body, // the same through the body's store function, no adapter
  read4_nearest_gather,   // 2 x 2 quads 0.93 texel apart: gather
  read4_nearest_border,   // 2 x 2 quads across the left edge: border_gather
  read4_nearest_row,      // four samples of a row walk
  read8_nearest_row,      // eight samples of a row walk
  read4_linear_contiguous,       // lanes one texel apart: contiguous_run
  read4_linear_contiguous_body,  // the same through the body's store function
  read4_linear_stride2,          // lanes two texels apart: stride2_run
  read4_linear_gather,           // 2 x 2 quads 0.93 texel apart: gather
  read4_linear_border,           // 2 x 2 quads across the left edge: border_gather
  read4_linear_row,              // four samples of a row walk
  read8_linear_row,              // eight samples of a row walk
  // Four-sample 3D reads, texel-major, normalized clamp_edge, a row walk of
  // the 1024 x 1024 x 2 volume halfway between its slices.
  read4_3d_nearest_row,
  read4_3d_linear_row,
  // Span reads (read_array_2d_ff), one call a row of the 1024^2 image, both
  // layouts (the _t ops channel-major). Unnormalized clamp_edge bilinear:
  span_edge_step1,     // along a row, step (1, 0): unit-step stream
  span_edge_step1_t,
  span_edge_step2,     // along a row, step (2, 0)
  span_edge_step2_t,
  span_edge_slant,     // step (1, 1): slanted integer-step run
  span_edge_slant_t,
  span_edge_fraction,  // along a row, step (0.93, 0): fraction run
  span_edge_fraction_t,
  span_edge_general,   // step (0.93, 0.37): general loop
  span_edge_general_t,
  // Clamp to border, unnormalized:
  span_border_nearest_row,    // nearest, step (1, 0): row run
  span_border_nearest_row_t,
  span_border_linear_step1,   // bilinear, step (1, 0): integer-step row run
  span_border_linear_step1_t,
  span_border_linear_fraction,  // bilinear, step (0.93, 0): fraction run
  span_border_linear_fraction_t,
  // A group-wrapper setting: normalized bilinear clamp_edge, 0.93 texel a
  // sample along a row.
  span_wrapper_linear,
  span_wrapper_linear_t,
};
constexpr Op kOps[] = {Op::call_only,
                       Op::nearest_2d,
                       Op::bilinear_2d,
                       Op::trilinear_3d,
                       Op::bilinear_array,
                       Op::int_read_2d,
                       Op::write_texel,
                       Op::write_run,
                       Op::read4_nearest_run,
                       Op::read4_nearest_run_body,
                       Op::read4_nearest_gather,
                       Op::read4_nearest_border,
                       Op::read4_nearest_row,
                       Op::read8_nearest_row,
                       Op::read4_linear_contiguous,
                       Op::read4_linear_contiguous_body,
                       Op::read4_linear_stride2,
                       Op::read4_linear_gather,
                       Op::read4_linear_border,
                       Op::read4_linear_row,
                       Op::read8_linear_row,
                       Op::read4_3d_nearest_row,
                       Op::read4_3d_linear_row,
                       Op::span_edge_step1,
                       Op::span_edge_step1_t,
                       Op::span_edge_step2,
                       Op::span_edge_step2_t,
                       Op::span_edge_slant,
                       Op::span_edge_slant_t,
                       Op::span_edge_fraction,
                       Op::span_edge_fraction_t,
                       Op::span_edge_general,
                       Op::span_edge_general_t,
                       Op::span_border_nearest_row,
                       Op::span_border_nearest_row_t,
                       Op::span_border_linear_step1,
                       Op::span_border_linear_step1_t,
                       Op::span_border_linear_fraction,
                       Op::span_border_linear_fraction_t,
                       Op::span_wrapper_linear,
                       Op::span_wrapper_linear_t};
constexpr int kOpCount = sizeof kOps / sizeof *kOps;
const char* op_name(Op op);
bool op_has_scene(Op op, Scene s);
// The scene as it applies to op: writes fill whole rows of the scene's image.
const char* scene_label(Op op, Scene s);
// Span reads: compared with the four-sample read of the same setting and
// layout at the same positions, not with the scalar sampler.
bool is_span_op(Op op);

// What runs: a build of the library, the scalar baseline, or for the span
// ops the four-sample read of a build that stands in for the span read
// (same setting, layout and positions, one call a group).
struct Subject {
  bool baseline = false;
  host::Build build = host::Build::SSE3;
  bool quad_partner = false;
  std::string name() const;  // "SSE41", "scalar" or "SSE41 read4"
};
inline Subject library_subject(host::Build b) { return Subject{false, b, false}; }
inline Subject baseline_subject() { return Subject{true, host::Build::SSE3, false}; }
inline Subject partner_subject(host::Build b) { return Subject{false, b, true}; }

struct Figure {
  double ns = 0;      // nanoseconds a sample
  double cycles = 0;  // TSC ticks a sample
};

class Bench {
 public:
  Bench();
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // Resolves the tables of every build this processor runs and names their
  // slots. Images are made on first use.
  bool init(const host::Library& lib, std::string* error);
  // Whether the build's slot for op holds the entry point the table model
  // names; the baseline has every op.
  bool available(const Subject& s, Op op) const;
  // Runs `rows` rows of the scene's walk, starting at row `row` (wrapping),
  // and returns the number of samples (texels for writes) processed.
  uint64_t run(const Subject& s, Op op, Scene scene, uint64_t row, uint64_t rows);
  // One timed repetition of at least min_ms, walking on from where the last
  // one of op and scene stopped: the median over its rows of TSC ticks a
  // sample, and nanoseconds from the calibrated TSC rate.
  Figure measure_once(const Subject& s, Op op, Scene scene, double min_ms);
  // TSC ticks a nanosecond, calibrated by init.
  double tsc_ghz() const;
  // The largest difference between the results of the build and of the
  // scalar baseline over one row of the scene (channel units; writes compare
  // the stored channels), to show that both do the same sampling. Span ops
  // compare with the build's four-sample read at the same positions.
  double max_difference(const Subject& s, Op op, Scene scene);
  // The XOR of everything the runs returned, so no call can be dropped.
  uint32_t checksum() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

Figure median(std::vector<Figure> v);  // ns and cycles apart
double median_of(std::vector<double> v);

// Figures of one run, by subject name, op and scene.
struct Key {
  std::string subject;
  Op op;
  Scene scene;
  bool operator<(const Key& o) const {
    if (subject != o.subject) return subject < o.subject;
    if (op != o.op) return op < o.op;
    return scene < o.scene;
  }
};
using Figures = std::map<Key, Figure>;

// A table of ns and cycles a sample for the given library subjects, each
// with its ratio to the scalar baseline of the same run.
void print_table(FILE* out, const Figures& f, const std::vector<std::string>& subjects);
// The span reads of the given builds next to the four-sample reads at the
// same positions, with the ratio read4 time / span time (same run).
void print_span_table(FILE* out, const Figures& f, const std::vector<std::string>& subjects);
// One line per target: "met" or "MISSED" with the figure. Returns the number
// missed (for information only; nothing fails on it).
int print_targets(FILE* out, const Figures& f, const std::vector<std::string>& subjects);

// One line: the largest difference to the baseline of every op the build has.
void print_agreement(FILE* out, Bench& bench, const Subject& s);

// The probe's short run for one build: measures every available op in both
// scenes and prints the table and targets (about half a second).
void probe_run(FILE* out, const host::Library& lib, host::Build b);

}  // namespace throughput
