#include "bench/clock.h"

#include <sched.h>
#include <x86intrin.h>

#include <chrono>

namespace throughput {

using Clock = std::chrono::steady_clock;

uint64_t cycles() { return __rdtsc(); }

double cycles_per_ns(double milliseconds) {
  const auto t0 = Clock::now();
  const uint64_t c0 = cycles();
  const auto until = t0 + std::chrono::duration<double, std::milli>(milliseconds);
  auto t1 = t0;
  while ((t1 = Clock::now()) < until) {
  }
  const uint64_t c1 = cycles();
  const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
  return double(c1 - c0) / ns;
}

double core_ghz_estimate() {
  // A chain of dependent integer adds retires one add a core cycle.
  constexpr uint64_t kAdds = 20000000;
  uint64_t v = 0, n = kAdds / 10;
  const auto t0 = Clock::now();
  __asm__ volatile(
      "1:\n\t"
      "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
      "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
      "dec %1\n\tjnz 1b"
      : "+r"(v), "+r"(n)
      :
      : "cc");
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  return double(kAdds) / ns;
}

bool pin_to_current_cpu() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

}  // namespace throughput
