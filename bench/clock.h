// The clock the figures are counted in. Every "cycle" in a figure comes from
// cycles() and every nanosecond from the rate cycles_per_ns() measured; no
// other file reads a counter.
//
// The machine has no usable hardware counters and its clock drifts, so a
// cycle here is a time-stamp-counter tick (constant rate, calibrated against
// steady_clock); figures are medians of several repetitions, and ratios are
// only formed between figures of one run.
#pragma once

#include <stdint.h>

namespace throughput {

// What the reports call the counter and its cycles.
constexpr const char* kClockName = "TSC";
constexpr const char* kCycleUnit = "TSC ticks";

// The count now.
uint64_t cycles();
// Cycles a nanosecond, measured against steady_clock over the given time.
double cycles_per_ns(double milliseconds);
// The core clock in GHz right now, from a chain of dependent adds (about 5 ms
// at 4 GHz); for information, the figures stay in cycles() counts.
double core_ghz_estimate();
// Keeps the calling thread on the processor it runs on.
bool pin_to_current_cpu();

// Cycles a sample of `samples` processed since `start` (a cycles() count).
inline double cycles_a_sample(uint64_t start, uint64_t samples) {
  return double(cycles() - start) / double(samples);
}

}  // namespace throughput
