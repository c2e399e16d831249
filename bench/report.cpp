/*
 * Measures the cases for one build and prints the figures as tables and target lines. probe_run
 * lists the available combinations, times them in repetitions and stores the medians in a map
 * keyed by subject name, case id and scene. The printers look figures up in that map, and a
 * missing key means the combination was not measured. Names link the tables to the measurements:
 * partner figures are sought under the build's name followed by " read4" or " read4 gather", so a
 * renamed subject would show up as unmeasured.
 */
#include "bench/report.h"

#include <algorithm>
#include <chrono>

#include "bench/clock.h"

namespace throughput {

using Clock = std::chrono::steady_clock;

namespace {

// Returns null when there is no figure, which callers test before dereferencing. The pointer
// refers into f, so it holds only while that entry exists.
const Figure* find(const Figures& f, const std::string& subject, const Case& c, Scene sc) {
  auto it = f.find(Key{subject, id(c), sc});
  return it == f.end() ? nullptr : &it->second;
}

}  // namespace

void print_table(FILE* out, const Figures& f, const std::vector<std::string>& subjects) {
  fprintf(out, "%-19s %-13s %14s", "per sample", "scene", "scalar ns cyc");
  for (const std::string& s : subjects) fprintf(out, " | %6s ns   cyc  speedup", s.c_str());
  fprintf(out, "\n");
  for (const Case& c : kCases)
    for (Scene sc : kScenes) {
      // Spans have their own columns and are left to print_span_table.
      if (!has_scene(c, sc) || is_span(c)) continue;
      const Figure* base = find(f, "scalar", c, sc);
      bool any = base != nullptr;
      // A row appears if the scalar baseline or at least one subject has a figure; absent columns
      // then get placeholders.
      for (const std::string& s : subjects) any = any || find(f, s, c, sc);
      if (!any) continue;
      fprintf(out, "%-19s %-13s", c.name, scene_label(c, sc));
      if (base)
        fprintf(out, " %7.2f %6.1f", base->ns, base->cycles);
      else
        fprintf(out, " %14s", "-");
      for (const std::string& s : subjects) {
        const Figure* g = find(f, s, c, sc);
        // The placeholder spans the ns, cycles and speedup columns together, 27 characters with
        // the separator, so later subjects stay aligned.
        if (!g) {
          fprintf(out, " | %24s", c.library ? "not built" : "-");
          continue;
        }
        fprintf(out, " | %9.2f %5.1f", g->ns, g->cycles);
        // Above 1 means faster than scalar: 12 ns against 3 ns prints 4.0x. Without a baseline
        // there is nothing to divide by.
        if (base)
          fprintf(out, " %7.1fx", base->ns / g->ns);
        else
          fprintf(out, " %8s", "-");
      }
      fprintf(out, "\n");
    }
  fprintf(out,
          "(cyc: %s a sample; speedup: scalar time / library time, same run; every figure includes "
          "the host loop and call, as the first row shows)\n",
          kCycleUnit);
}

void print_span_table(FILE* out, const Figures& f, const std::vector<std::string>& subjects) {
  bool any = false;
  // Looks for at least one span figure first, so that a run without spans prints no header or
  // footnote either. Spans are looked up in the magnified scene alone.
  for (const Case& c : kCases)
    for (const std::string& s : subjects) any = any || (is_span(c) && find(f, s, c, Scene::magnified));
  if (!any) return;
  fprintf(out, "\n%-19s %-11s", "span per sample", "scene");
  for (const std::string& s : subjects)
    fprintf(out, " | %6s span ns cyc  read4 ns cyc  gain  gather cyc  gain", s.c_str());
  fprintf(out, "\n");
  for (const Case& c : kCases) {
    if (!is_span(c)) continue;
    fprintf(out, "%-19s %-11s", c.name, scene_label(c, Scene::magnified));
    for (const std::string& s : subjects) {
      const Figure* a = find(f, s, c, Scene::magnified);
      // The four-sample partner is stored under the span's own case id; only the subject name
      // differs.
      const Figure* b = find(f, s + " read4", c, Scene::magnified);
      if (a)
        fprintf(out, " | %11.2f %5.1f", a->ns, a->cycles);
      else
        fprintf(out, " | %17s", "not built");
      if (b)
        fprintf(out, " %8.2f %5.1f", b->ns, b->cycles);
      else
        fprintf(out, " %14s", "-");
      // Gain is partner time over span time: 1.50 ns against 0.50 ns prints 3.00x.
      if (a && b)
        fprintf(out, " %5.2fx", b->ns / a->ns);
      else
        fprintf(out, " %6s", "-");
      // Cases without a gather figure get blanks of the same width, not a dash.
      const Figure* g = find(f, s + " read4 gather", c, Scene::magnified);
      if (a && g)
        fprintf(out, " %11.1f %5.2fx", g->cycles, g->ns / a->ns);
      else
        fprintf(out, " %11s %6s", "", "");
    }
    fprintf(out, "\n");
  }
  fprintf(out,
          "(cm: channel-major; read4: the four-sample read of the same setting and layout at the "
          "same positions, one call a group; gather: the same with each group's lanes in the order "
          "1, 0, 3, 2, which sends every call down its gather path, the sixteen loads a group of "
          "the span's general loop (the general-step rows only); gain: read4 or gather time / "
          "span time, same run)\n");
}

namespace {

// The name of a target with its limit.
std::string target_text(const Target& t) {
  char text[160];
  // t.what serves as the format string and t.limit as its argument, so a conversion in it must
  // suit the type of limit. Text beyond 159 characters is cut off.
  snprintf(text, sizeof text, t.what, t.limit);
  return text;
}

bool has_subject(const std::vector<std::string>& subjects, host::Build b) {
  return std::find(subjects.begin(), subjects.end(), host::build_name(b)) != subjects.end();
}

}  // namespace

// Returns how many measured targets missed their limit. Targets without figures print n/a and are
// not counted.
int print_targets(FILE* out, const Figures& f, const std::vector<std::string>& subjects) {
  int missed = 0;
  // Prints one verdict and counts a miss. It returns before using v when measured is false, so
  // callers may pass a dummy value. fmt must take exactly one double.
  auto line = [&](const std::string& what, bool measured, bool met, const char* fmt, double v) {
    if (!measured) {
      fprintf(out, "target %-56s n/a (not built)\n", what.c_str());
      return;
    }
    char figure[64];
    snprintf(figure, sizeof figure, fmt, v);
    fprintf(out, "target %-56s %s (%s)\n", what.c_str(), met ? "met" : "MISSED", figure);
    missed += !met;
  };
  constexpr size_t n = sizeof kTargets / sizeof *kTargets;
  // Checks A, A, B form the blocks [0, 2) and [2, 3). Since end starts at first + 1, each pass
  // consumes at least one row. Rows of one check must be adjacent in kTargets to be printed
  // together.
  for (size_t first = 0, end; first < n; first = end) {
    // A block: the consecutive rows of one check.
    for (end = first + 1; end < n && kTargets[end].check == kTargets[first].check;) ++end;
    if (kTargets[first].check == Check::build_ratio) {
      for (size_t k = first; k < end; ++k) {
        const Target& t = kTargets[k];
        // Both builds have to be among the subjects, otherwise the row is skipped without an n/a
        // line. probe_run passes a single name, so a comparison of two different builds prints
        // nothing there.
        if (!has_subject(subjects, t.slow) || !has_subject(subjects, t.fast)) continue;
        for (const Case& c : kCases)
          for (Scene sc : kScenes) {
            if (!has_scene(c, sc)) continue;
            const Figure* a = find(f, host::build_name(t.slow), c, sc);
            const Figure* b = find(f, host::build_name(t.fast), c, sc);
            // Cycles of t.slow over cycles of t.fast: 6 against 5 gives 1.20x, which meets a limit
            // of 1.25. The 0.0 only stands in for a missing figure, and line ignores it.
            const double r = a && b ? a->cycles / b->cycles : 0.0;
            line(target_text(t) + ", " + c.name + ", " + scene_label(c, sc), a && b, r <= t.limit,
                 "%.2fx", r);
          }
      }
      continue;
    }
    // With subjects in the outer loop, a block prints its targets for one build before moving to
    // the next.
    for (const std::string& s : subjects)
      for (size_t k = first; k < end; ++k) {
        const Target& t = kTargets[k];
        if (s != host::build_name(t.build)) continue;
        const Case& c = kCases[t.a];
        for (Scene sc : kScenes) {
          // A target not marked every_scene is judged in the magnified scene only.
          if (!has_scene(c, sc) || (!t.every_scene && sc != Scene::magnified)) continue;
          std::string what = s + " " + target_text(t);
          // kRead4 and kRead4Gather are markers in t.b, not case indices, so they must be ruled
          // out before kCases is indexed. The figure lookup below follows the same order.
          if (t.check == Check::case_ratio)
            what += std::string(", ") + c.name + " / " +
                    (t.b == kRead4         ? "read4"
                     : t.b == kRead4Gather ? "read4 gather"
                                           : kCases[t.b].name);
          if (t.every_scene) what += std::string(", ") + scene_label(c, sc);
          const Figure* a = find(f, s, c, sc);
          if (t.check == Check::cycles) {
            // The null test comes first in both expressions, so a missing figure is never
            // dereferenced.
            line(what, a, a && a->cycles <= t.limit, "%.1f cyc", a ? a->cycles : 0.0);
          } else {
            const Figure* b = t.b == kRead4         ? find(f, s + " read4", c, sc)
                              : t.b == kRead4Gather ? find(f, s + " read4 gather", c, sc)
                                                    : find(f, s, kCases[t.b], sc);
            const double r = a && b ? a->cycles / b->cycles : 0.0;
            line(what, a && b, r <= t.limit, "%.2fx", r);
          }
        }
      }
  }
  return missed;
}

void probe_run(FILE* out, const host::Library& lib, host::Build b) {
  // Pinning comes before the setup and timing, so that they stay on one processor when it
  // succeeds. The run goes on if it fails.
  pin_to_current_cpu();
  Bench bench;
  std::string error;
  if (!bench.init(lib, &error)) {
    fprintf(out, "throughput: %s\n", error.c_str());
    return;
  }
  const auto t0 = Clock::now();
  const double tsc = bench.ticks_per_ns();
  ClockLog clock;
  const Subject lib_subject = library_subject(b), base = baseline_subject();
  // Case is held by pointer; the loops below bind c by reference, so &c is the address of the
  // table entry and outlives the loop.
  struct Run {
    Subject s;
    const Case* c;
    Scene sc;
  };
  std::vector<Run> runs;
  for (const Case& c : kCases)
    for (Scene sc : kScenes) {
      if (!has_scene(c, sc)) continue;
      // Unavailable combinations are left out here, which is what later makes find return null for
      // them.
      if (bench.available(base, c)) runs.push_back({base, &c, sc});
      if (bench.available(lib_subject, c)) runs.push_back({lib_subject, &c, sc});
      if (bench.available(partner_subject(b), c)) runs.push_back({partner_subject(b), &c, sc});
      if (bench.available(gather_partner_subject(b), c))
        runs.push_back({gather_partner_subject(b), &c, sc});
    }
  // Repetitions interleaved over all cases, so a drifting clock moves every
  // figure alike and the ratios hold.
  constexpr int kRepetitions = 5;
  // reps[i] belongs to runs[i], so runs must not change from here on.
  std::vector<std::vector<Figure>> reps(runs.size());
  for (int k = 0; k < kRepetitions; ++k)
    for (size_t i = 0; i < runs.size(); ++i)
      reps[i].push_back(bench.measure_once(runs[i].s, *runs[i].c, runs[i].sc, 2.0, &clock));
  Figures f;
  // Runs sharing name, case and scene would overwrite each other, so subject names must be
  // distinct.
  for (size_t i = 0; i < runs.size(); ++i)
    f[Key{runs[i].s.name(), id(*runs[i].c), runs[i].sc}] = median(reps[i]);
  // Covers calibration, measurement and medians, but not bench.init, which ran before t0.
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  // Ticks a nanosecond are numerically GHz, so tsc is printed unscaled: 2.1 ticks a ns is 2.1 GHz.
  fprintf(out,
          "\nthroughput of %s, one core, medians of %d interleaved repetitions of row medians (%.2f s; checksum "
          "%08x)\ntime-stamp counter %.3f GHz against steady_clock; ",
          host::build_name(b), kRepetitions, s, bench.checksum(), tsc);
  clock.print(out);
  print_table(out, f, {lib_subject.name()});
  print_span_table(out, f, {lib_subject.name()});
  print_agreement(out, bench, lib_subject);
  // The number of misses is not passed on; here the targets are only reported.
  print_targets(out, f, {lib_subject.name()});
}

}  // namespace throughput
