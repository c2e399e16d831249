// The reports of a run: the tables of figures with their ratios, the
// agreement lines and the target lines.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "bench/runner.h"

namespace throughput {

// A table of ns and cycles a sample for the given library subjects, each
// with its ratio to the scalar baseline of the same run.
void print_table(FILE* out, const Figures& f, const std::vector<std::string>& subjects);
// The span reads of the given builds next to the four-sample reads at the
// same positions, with the ratio read4 time / span time (same run).
void print_span_table(FILE* out, const Figures& f, const std::vector<std::string>& subjects);
// One line per target of kTargets: "met" or "MISSED" with the figure.
// Returns the number missed (for information only; nothing fails on it).
int print_targets(FILE* out, const Figures& f, const std::vector<std::string>& subjects);

// One line: the largest difference to the baseline of every case the build
// has.
void print_agreement(FILE* out, Bench& bench, const Subject& s);

// The probe's short run for one build: measures every available case in
// both scenes and prints the tables, agreement and targets (about half a
// second).
void probe_run(FILE* out, const host::Library& lib, host::Build b);

}  // namespace throughput
