// Benchmarks of the entry points of every build this processor runs, called
// through their table slots as a host calls them, next to a scalar sampler.
// One benchmark iteration is one row of a scene's walk. After the run the
// medians are summarised with their ratios (same run) and one line per
// target says "met" or "MISSED".
//
// Defaults: --benchmark_repetitions=5 --benchmark_min_time=0.05
// --benchmark_display_aggregates_only=true
// --benchmark_enable_random_interleaving=true (repetitions of all benchmarks
// run in random order, so a drifting clock moves every median alike);
// later arguments override them. The process stays on one processor, and
// each figure is a median over rows (see run_case).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "bench/clock.h"
#include "bench/report.h"
#include "bench/runner.h"

namespace {

throughput::Bench* g_bench = nullptr;
throughput::ClockLog g_clock;  // the core clock around every run of a benchmark
std::map<std::string, throughput::Key> g_keys;  // benchmark name -> figure key

// One iteration is one row. The counters are the median over the rows of
// time a sample (a row takes microseconds, so rows during which another
// process held the core drop out) in nanoseconds and in core cycles at the
// add-chain clock measured right before and after the rows (the higher).
void run_case(benchmark::State& state, throughput::Subject s, const throughput::Case* c,
              throughput::Scene sc) {
  uint64_t samples = 0, row = 0;
  std::vector<double> ticks;
  // One untimed row first: the first row of a case makes its image and its
  // positions, which takes milliseconds (the 4096 x 4096 image over 100).
  // Timed, that row alone outlasts the minimum time, and every repetition of
  // the case would then time that one cold row.
  {
    uint64_t n;
    g_bench->time_row(s, *c, sc, row, &n);
  }
  const double before = throughput::core_ghz();
  for (auto _ : state) {
    uint64_t n;
    ticks.push_back(g_bench->time_row(s, *c, sc, row++, &n));
    samples += n;
  }
  const double ghz = g_clock.repetition(before, throughput::core_ghz());
  const throughput::Figure f = g_bench->figure(throughput::median_of(std::move(ticks)), ghz);
  state.counters["ns/sample"] = f.ns;
  state.counters["cyc/sample"] = f.cycles;
  state.SetItemsProcessed(int64_t(samples));
}

// Console output as usual; keeps the medians (or the single run when there
// is one repetition) for the summary.
class Collect : public benchmark::ConsoleReporter {
 public:
  explicit Collect(OutputOptions o) : ConsoleReporter(o) {}
  throughput::Figures figures;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate ? r.aggregate_name != "median" : r.repetitions > 1)
        continue;
      auto key = g_keys.find(r.run_name.function_name);
      if (key == g_keys.end()) continue;
      auto ns = r.counters.find("ns/sample");
      auto cyc = r.counters.find("cyc/sample");
      if (ns == r.counters.end() || cyc == r.counters.end()) continue;
      figures[key->second] = throughput::Figure{ns->second.value, cyc->second.value};
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  args.push_back(argv[0]);
  static char reps[] = "--benchmark_repetitions=5";
  static char min_time[] = "--benchmark_min_time=0.05";
  static char aggregates[] = "--benchmark_display_aggregates_only=true";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.push_back(interleave);
  args.push_back(reps);
  args.push_back(min_time);
  args.push_back(aggregates);
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 2;

  host::Library lib;
  std::string error;
  if (!lib.load(&error)) {
    fprintf(stderr, "img_bench: %s\n", error.c_str());
    return 1;
  }
  throughput::pin_to_current_cpu();
  throughput::Bench bench;
  if (!bench.init(lib, &error)) {
    fprintf(stderr, "img_bench: %s\n", error.c_str());
    return 1;
  }
  g_bench = &bench;

  std::vector<throughput::Subject> subjects{throughput::baseline_subject()};
  std::vector<std::string> library_names;
  for (host::Build b : {host::Build::AVX10, host::Build::SSE41, host::Build::SSE3})
    if (host::cpu_supports(b)) {
      subjects.push_back(throughput::library_subject(b));
      subjects.push_back(throughput::partner_subject(b));  // span ops only
      subjects.push_back(throughput::gather_partner_subject(b));  // the general loops only
      library_names.push_back(host::build_name(b));
    }
  std::map<std::string, std::string> skipped;  // subject -> ops
  for (const throughput::Case& c : throughput::kCases)
    for (throughput::Scene sc : throughput::kScenes) {
      if (!throughput::has_scene(c, sc)) continue;
      for (const throughput::Subject& s : subjects) {
        std::string name = std::string(c.name) + "/" + throughput::scene_name(sc) + "/" + s.name();
        for (char& ch : name)
          if (ch == ' ') ch = '_';
        if (!bench.available(s, c)) {
          if (!c.library || s.quad_partner || throughput::is_span(c)) continue;
          std::string& list = skipped[s.name()];
          if (list.find(c.name) == std::string::npos) list += (list.empty() ? "" : ", ") + std::string(c.name);
          continue;
        }
        g_keys[name] = throughput::Key{s.name(), throughput::id(c), sc};
        benchmark::RegisterBenchmark(name.c_str(), run_case, s, &c, sc);
      }
    }

  const double tsc_before = throughput::ticks_per_ns(100);
  // A custom reporter does not see --benchmark_color; follow it by hand.
  bool color = isatty(STDOUT_FILENO);
  for (int i = 1; i < argc; ++i)
    if (!strncmp(argv[i], "--benchmark_color=", 18))
      color = !strcmp(argv[i] + 18, "true") || !strcmp(argv[i] + 18, "yes") ||
              (!strcmp(argv[i] + 18, "auto") && color);
  Collect reporter(color ? benchmark::ConsoleReporter::OO_ColorTabular
                         : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double tsc_after = throughput::ticks_per_ns(100);
  benchmark::Shutdown();

  printf("\nsummary: medians of one run, one core; checksum %08x\n"
         "time-stamp counter %.3f GHz before, %.3f GHz after (against steady_clock); ",
         bench.checksum(), tsc_before, tsc_after);
  g_clock.print(stdout);
  for (const auto& [subject, ops] : skipped)
    printf("not built in %s (slot holds no member, skipped): %s\n", subject.c_str(), ops.c_str());
  throughput::print_table(stdout, reporter.figures, library_names);
  throughput::print_span_table(stdout, reporter.figures, library_names);
  for (const throughput::Subject& s : subjects)
    if (!s.baseline && !s.quad_partner) throughput::print_agreement(stdout, bench, s);
  throughput::print_targets(stdout, reporter.figures, library_names);
  return 0;
}
