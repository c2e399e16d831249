// Instruction counts of every row of the table of cases, for callgrind:
// each case runs a few rows once to warm up, then the counters are zeroed,
// `rows` rows run, and the counters are dumped under the case's name, scene
// and subject. bench/icount.sh runs this under valgrind and prints
// instructions a sample; unlike timings on a shared machine the counts
// repeat exactly. The scalar no-op row gives the host loop's own count.
// Usage: icount [--build SSE3|SSE41|AVX10] [--rows N] [--case NAME]
//        icount --symbol NAME [--build B]   (prints the symbol the case calls,
//        the samples a call and the calls a row)
// Outside valgrind it only runs the cases and prints the sample counts.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <valgrind/callgrind.h>

#include <string>

#include "host/host.h"
#include "bench/runner.h"

namespace {

unsigned samples_a_call(const throughput::Case& c) {
  using throughput::Kind;
  switch (c.kind) {
    case Kind::quad:
    case Kind::quad3d: return 4;
    case Kind::octet: return 8;
    case Kind::span: return unsigned(c.geometry.count);
    default: return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  host::Build build = host::Build::SSE41;
  uint64_t rows = 8;
  const char* only = nullptr;
  bool symbol = false;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--build") && i + 1 < argc) {
      if (!host::parse_build(argv[++i], &build)) {
        fprintf(stderr, "icount: unknown build '%s'\n", argv[i]);
        return 2;
      }
    } else if (!strcmp(argv[i], "--rows") && i + 1 < argc) {
      rows = strtoull(argv[++i], nullptr, 10);
    } else if ((!strcmp(argv[i], "--case") || !strcmp(argv[i], "--symbol")) && i + 1 < argc) {
      symbol = !strcmp(argv[i], "--symbol");
      only = argv[++i];
    } else {
      fprintf(stderr,
              "usage: %s [--build SSE3|SSE41|AVX10] [--rows N] [--case NAME | --symbol NAME]\n",
              argv[0]);
      return 2;
    }
  }
  host::Library lib;
  std::string error;
  if (!lib.load(&error)) {
    fprintf(stderr, "icount: %s\n", error.c_str());
    return 1;
  }
  if (!host::cpu_supports(build)) {
    fprintf(stderr, "icount: %s does not run here\n", host::build_name(build));
    return 1;
  }
  throughput::Bench bench;
  if (!bench.init(lib, &error)) {
    fprintf(stderr, "icount: %s\n", error.c_str());
    return 1;
  }
  const throughput::Subject subjects[] = {throughput::library_subject(build),
                                          throughput::partner_subject(build),
                                          throughput::gather_partner_subject(build),
                                          throughput::baseline_subject()};
  bool found = false;
  for (const throughput::Case& c : throughput::kCases) {
    if (only && strcmp(c.name, only)) continue;
    found = true;
    if (symbol) {
      if (!bench.available(subjects[0], c)) {
        fprintf(stderr, "icount: %s has no %s entry point\n", host::build_name(build), c.name);
        return 1;
      }
      const throughput::Scene sc = throughput::Scene::magnified;
      const uint64_t row = bench.run(subjects[0], c, sc, 0, 1);
      printf("%s %u %llu\n", bench.callee_symbol(subjects[0], c).c_str(), samples_a_call(c),
             static_cast<unsigned long long>(row / samples_a_call(c)));
      return 0;
    }
    for (throughput::Scene sc : throughput::kScenes) {
      if (!throughput::has_scene(c, sc)) continue;
      for (const throughput::Subject& s : subjects) {
        // The baseline only for the host loop of the single-sample reads.
        if (s.baseline ? c.library : !bench.available(s, c)) continue;
        bench.run(s, c, sc, 0, 2);
        CALLGRIND_ZERO_STATS;
        const uint64_t n = bench.run(s, c, sc, 2, rows);
        std::string name = std::string(c.name) + "|" + throughput::scene_label(c, sc) + "|" +
                           s.name();
        CALLGRIND_DUMP_STATS_AT(name.c_str());
        printf("%s|%u|%llu\n", name.c_str(), samples_a_call(c), static_cast<unsigned long long>(n));
      }
    }
  }
  if (only && !found) {
    fprintf(stderr, "icount: no case '%s'\n", only);
    return 2;
  }
  fprintf(stderr, "checksum %08x\n", bench.checksum());
  return 0;
}
