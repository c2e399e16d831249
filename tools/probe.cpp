// Loads the library as a host runtime would, reports the build it picked,
// checks the six tables and measures the throughput of the picked build
// against a scalar sampler (a short run; --no-throughput skips it).
#include <stdio.h>
#include <string.h>

#include <string>

#include "host/host.h"
#include "tools/table_check.h"
#include "bench/report.h"

// Exits with 0 when the tables match the model, 1 when loading, lookup or a table check fails, and
// 2 for a bad command line or an unknown build name. Throughput results do not change the exit
// code.
int main(int argc, char** argv) {
  const char* forced = nullptr;
  const char* path = nullptr;
  bool timing = true;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--build") && i + 1 < argc) {
      forced = argv[++i];
    } else if (!strcmp(argv[i], "--library") && i + 1 < argc) {
      path = argv[++i];
    } else if (!strcmp(argv[i], "--no-throughput")) {
      timing = false;
    } else {
      fprintf(stderr, "usage: %s [--build SSE3|SSE41|AVX10] [--library PATH] [--no-throughput]\n",
              argv[0]);
      return 2;
    }
  }
  host::Library lib;
  std::string error;
  if (!lib.load(&error, path)) {
    fprintf(stderr, "probe: %s\n", error.c_str());
    return 1;
  }
  host::Build build = host::best_build();
  // Without --build the && stops before parse_build, so build keeps the best one; with it,
  // parse_build overwrites that choice or the run ends.
  if (forced && !host::parse_build(forced, &build)) {
    fprintf(stderr, "probe: unknown build '%s'\n", forced);
    return 2;
  }
  printf("library: %s\n", lib.path().c_str());
  printf("supported builds:");
  for (host::Build b : host::kBuilds)
    if (host::cpu_supports(b)) printf(" %s", host::build_name(b));
  printf("\nbuild: %s%s\n", host::build_name(build), forced ? " (forced)" : " (best for this processor)");

  bool ok = true;
  // Covers the builds this processor cannot run as well: the check compares entries by address and
  // name and calls none of them.
  for (host::Build b : host::kBuilds) {
    host::Tables t;
    if (!lib.tables(b, &t, &error, true)) {
      fprintf(stderr, "probe: %s\n", error.c_str());
      return 1;
    }
    tablecheck::Report r = tablecheck::check(t);
    printf("%-6s tables: %u + %u slots, %u traps, %s\n", host::build_name(b),
           host::kPlainSlots, host::kTransposedSlots, r.traps,
           r.problems.empty() ? "layout ok" : "LAYOUT WRONG");
    for (const std::string& p : r.problems) printf("  %s\n", p.c_str());
    // A bad build clears ok but the loop goes on, so one run lists the problems of the other
    // builds too; the timing is then skipped.
    ok = ok && r.problems.empty();
  }
  host::Tables chosen;
  if (!lib.tables(build, &chosen, &error)) {
    fprintf(stderr, "probe: %s\n", error.c_str());
    return 1;
  }
  if (ok && timing) throughput::probe_run(stdout, lib, build);
  return ok ? 0 : 1;
}
