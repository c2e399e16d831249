// The clock the figures are counted in; no other file reads a counter.
//
// The machine has no usable hardware counters, and its core clock differs
// from the time-stamp counter's rate and drifts. Rows are timed with the
// time-stamp counter (constant rate, calibrated against steady_clock), which
// gives nanoseconds; a figure in core cycles is those nanoseconds times the
// core clock that a chain of dependent adds measures (one add a core cycle)
// right before and after the figure's repetition, the higher of the two. Figures are medians of
// several repetitions, and ratios are only formed between figures of one run.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <vector>

namespace throughput {

// What the reports call the figures' cycles.
constexpr const char* kCycleUnit = "core cycles (add-chain clock)";

// The time-stamp counter now.
uint64_t ticks();
// Ticks a nanosecond, measured against steady_clock over the given time.
double ticks_per_ns(double milliseconds);
// The core clock in GHz now: the median of five chains of 200000 dependent
// adds (about 0.3 ms in all; a short chain is rarely interrupted, and the
// median drops one that was).
double core_ghz();
// Keeps the calling thread on the processor it runs on.
bool pin_to_current_cpu();

// Ticks a sample of `samples` processed since `start` (a ticks() count).
inline double ticks_a_sample(uint64_t start, uint64_t samples) {
  return double(ticks() - start) / double(samples);
}

// The core clock estimates of a run, for the report of how steady it was.
struct ClockLog {
  std::vector<double> ghz;     // every estimate
  std::vector<double> change;  // |after - before| / before, a repetition each
  // Records the estimates before and after a repetition and returns the
  // higher, the clock the repetition's figures are converted with (an
  // interrupted chain only reads low).
  double repetition(double before, double after);
  // One line: the median estimate, the range of the middle 90% and the
  // lowest, and how far apart the two estimates of a repetition were.
  void print(FILE* out) const;
};

}  // namespace throughput
