#include "bench/clock.h"

#include <sched.h>
#include <x86intrin.h>

#include <algorithm>
#include <chrono>

namespace throughput {

using Clock = std::chrono::steady_clock;

uint64_t ticks() { return __rdtsc(); }

double ticks_per_ns(double milliseconds) {
  const auto t0 = Clock::now();
  const uint64_t c0 = ticks();
  const auto until = t0 + std::chrono::duration<double, std::milli>(milliseconds);
  auto t1 = t0;
  while ((t1 = Clock::now()) < until) {
  }
  const uint64_t c1 = ticks();
  const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
  return double(c1 - c0) / ns;
}

namespace {

// One chain of dependent integer adds: one add retires a core cycle. The
// addend is a register, not an immediate: some cores fold dependent adds of a
// small immediate at rename, several a cycle, which made this clock read four
// to five times too fast on them (12 GHz on a 2.1 GHz part); an add of a
// register they execute, one a cycle (an imul chain, three cycles a link,
// agrees).
double add_chain_ghz() {
  constexpr uint64_t kAdds = 200000;
  uint64_t v = 0, n = kAdds / 10, one = 1;
  const auto t0 = Clock::now();
  __asm__ volatile(
      "1:\n\t"
      "add %2, %0\n\tadd %2, %0\n\tadd %2, %0\n\tadd %2, %0\n\tadd %2, %0\n\t"
      "add %2, %0\n\tadd %2, %0\n\tadd %2, %0\n\tadd %2, %0\n\tadd %2, %0\n\t"
      "dec %1\n\tjnz 1b"
      : "+r"(v), "+r"(n)
      : "r"(one)
      : "cc");
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  return double(kAdds) / ns;
}

}  // namespace

double core_ghz() {
  double g[5];
  for (double& x : g) x = add_chain_ghz();
  std::nth_element(g, g + 2, g + 5);
  return g[2];
}

bool pin_to_current_cpu() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

double ClockLog::repetition(double before, double after) {
  ghz.push_back(before);
  ghz.push_back(after);
  change.push_back((before > after ? before - after : after - before) / before);
  return std::max(before, after);
}

void ClockLog::print(FILE* out) const {
  if (ghz.empty()) return;
  std::vector<double> v = ghz, c = change;
  std::sort(v.begin(), v.end());
  std::sort(c.begin(), c.end());
  const auto at = [](const std::vector<double>& x, double q) { return x[size_t(q * (x.size() - 1))]; };
  const size_t apart = size_t(c.end() - std::upper_bound(c.begin(), c.end(), 0.01));
  fprintf(out,
          "core clock (add chain, before and after each repetition): median %.3f GHz, middle "
          "90%% %.3f-%.3f, lowest %.3f, over %zu estimates; the two of a repetition more than "
          "1%% apart in %zu of %zu (at most %.1f%%)\n",
          at(v, 0.5), at(v, 0.05), at(v, 0.95), v.front(), v.size(), apart, c.size(),
          100 * c.back());
}

}  // namespace throughput
