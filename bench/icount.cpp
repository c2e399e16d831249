// Instruction counts of the span reads and the four-sample reads, for
// callgrind: every case runs a few rows once to warm up, then the counters
// are zeroed, `rows` rows run, and the counters are dumped under the case's
// name. bench/icount.sh runs this under valgrind and prints instructions a
// sample; unlike timings on a shared machine the counts repeat exactly.
// Usage: icount [--build SSE3|SSE41|AVX10] [--rows N]   (outside valgrind
// it only runs the cases and prints the sample counts)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <valgrind/callgrind.h>

#include <string>

#include "host/host.h"
#include "bench/runner.h"

int main(int argc, char** argv) {
  host::Build build = host::Build::SSE41;
  uint64_t rows = 8;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--build") && i + 1 < argc) {
      const std::string b = argv[++i];
      build = b == "SSE3" ? host::Build::SSE3 : b == "AVX10" ? host::Build::AVX10 : host::Build::SSE41;
    } else if (!strcmp(argv[i], "--rows") && i + 1 < argc) {
      rows = strtoull(argv[++i], nullptr, 10);
    } else {
      fprintf(stderr, "usage: %s [--build SSE3|SSE41|AVX10] [--rows N]\n", argv[0]);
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
                                          throughput::partner_subject(build)};
  for (const throughput::Case& c : throughput::kCases) {
    if (!throughput::is_span(c) && c.kind != throughput::Kind::quad3d) continue;
    for (const throughput::Subject& s : subjects) {
      if (!bench.available(s, c)) continue;
      const throughput::Scene sc = throughput::Scene::magnified;
      bench.run(s, c, sc, 0, 2);
      CALLGRIND_ZERO_STATS;
      const uint64_t n = bench.run(s, c, sc, 2, rows);
      std::string name = std::string(c.name) + "|" + s.name();
      CALLGRIND_DUMP_STATS_AT(name.c_str());
      printf("%s|%llu\n", name.c_str(), static_cast<unsigned long long>(n));
    }
  }
  fprintf(stderr, "checksum %08x\n", bench.checksum());
  return 0;
}
