// Runs the cases of bench/cases.h the way a host calls the entry points:
// through their table slots, with function pointers of the right
// prototypes, next to a plain scalar sampler written like a naive runtime.
// Shared by the probe (a short run), the benchmarks and the instruction
// counts, so all print the same figures.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/cases.h"
#include "host/host.h"

namespace throughput {

// What runs: a build of the library, the scalar baseline, or for the span
// cases the four-sample read of a build that stands in for the span read
// (same setting, layout and positions, one call a group). With
// gather_lanes the stand-in takes each group's samples in the lane order
// 1, 0, 3, 2, so that no run test holds and every call takes the gather
// path: the sixteen loads a group that the span's general loop makes (only
// for the cases a target compares so, has_gather_yardstick).
struct Subject {
  bool baseline = false;
  host::Build build = host::Build::SSE3;
  bool quad_partner = false;
  bool gather_lanes = false;
  std::string name() const;  // "SSE41", "scalar", "SSE41 read4" or "SSE41 read4 gather"
};
inline Subject library_subject(host::Build b) { return Subject{false, b, false}; }
inline Subject baseline_subject() { return Subject{true, host::Build::SSE3, false}; }
inline Subject partner_subject(host::Build b) { return Subject{false, b, true}; }
inline Subject gather_partner_subject(host::Build b) { return Subject{false, b, true, true}; }

struct Figure {
  double ns = 0;      // nanoseconds a sample
  double cycles = 0;  // core cycles a sample (bench/clock.h)
};

struct ClockLog;

class Bench {
 public:
  Bench();
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // Resolves the tables of every build this processor runs and names their
  // slots. Images are made on first use.
  bool init(const host::Library& lib, std::string* error);
  // Whether the build's slot for the case holds the entry point the table
  // model names; the baseline has every case but the span reads.
  bool available(const Subject& s, const Case& c) const;
  // Runs `rows` rows of the scene's walk, starting at row `row` (wrapping),
  // and returns the number of samples (texels for writes) processed.
  uint64_t run(const Subject& s, const Case& c, Scene scene, uint64_t row, uint64_t rows);
  // Row `row` timed: time-stamp ticks a sample, and the samples in *samples.
  double time_row(const Subject& s, const Case& c, Scene scene, uint64_t row,
                  uint64_t* samples);
  // One timed repetition of at least min_ms, walking on from where the last
  // one of the case and scene stopped: the median over its rows of ticks a
  // sample, in nanoseconds and in core cycles at the core clock measured
  // before and after it, the higher (both estimates go to *log).
  Figure measure_once(const Subject& s, const Case& c, Scene scene, double min_ms,
                      ClockLog* log);
  // A figure of `ticks` a sample at a core clock of `ghz`.
  Figure figure(double ticks, double ghz) const;
  // Time-stamp ticks a nanosecond, calibrated by init.
  double ticks_per_ns() const;
  // The largest difference between the results of the build and of the
  // scalar baseline over one row of the scene (channel units; writes compare
  // the stored channels), to show that both do the same sampling. Span
  // cases compare with the build's four-sample read at the same positions.
  double max_difference(const Subject& s, const Case& c, Scene scene);
  // The symbol of the function the case calls: the entry point, or for a
  // body case the store function behind it.
  std::string callee_symbol(const Subject& s, const Case& c) const;
  // The XOR of everything the runs returned, so no call can be dropped.
  uint32_t checksum() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

Figure median(std::vector<Figure> v);  // ns and cycles apart
double median_of(std::vector<double> v);

// Figures of one run, by subject name, case and scene.
struct Key {
  std::string subject;
  int c;  // id() of the case
  Scene scene;
  bool operator<(const Key& o) const {
    if (subject != o.subject) return subject < o.subject;
    if (c != o.c) return c < o.c;
    return scene < o.scene;
  }
};
using Figures = std::map<Key, Figure>;

}  // namespace throughput
