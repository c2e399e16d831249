/*
 * Times sampling and writing calls through function pointers taken from the library's tables, next
 * to the same walk done by the scalar baseline. init must succeed first: it calibrates the tick
 * rate, fills the tables of the supported builds and loads the symbols that available checks slots
 * against. run then dispatches on the case's kind to a row loop and returns the samples done,
 * which time_row divides into elapsed ticks. measure_once repeats time_row over successive rows
 * and turns their median into a Figure. Tables, images, walk positions and the tick rate live in
 * the shared Impl.
 */
#include "bench/runner.h"

#include <dlfcn.h>
#include <emmintrin.h>
#include <string.h>

#include <algorithm>
#include <chrono>

#include "bench/bench_impl.h"
#include "bench/clock.h"

namespace throughput {

using Clock = std::chrono::steady_clock;

std::string Subject::name() const {
  if (baseline) return "scalar";
  if (!quad_partner) return host::build_name(build);
  return std::string(host::build_name(build)) + (gather_lanes ? " read4 gather" : " read4");
}

// The buffer holds 4096 texels of four floats. Write cases read a full image row from its start,
// so images written to can be at most 4096 texels wide. The seed is fixed, so every run writes the
// same colours.
Bench::Bench() : impl_(new Impl) {
  void* p = nullptr;
  if (posix_memalign(&p, 64, 4096 * 16) != 0) abort();
  impl_->colors = static_cast<float*>(p);
  uint32_t s = 12345;
  for (int i = 0; i < 4096 * 4; ++i) {
    s = s * 1664525u + 1013904223u;
    // s >> 8 leaves 24 bits, which a float holds exactly: 0 gives -1, and 2^24 - 1 gives just
    // under 1.
    impl_->colors[i] = float(int32_t(s >> 8) - (1 << 23)) / float(1 << 23);  // [-1, 1)
  }
}

// Defaulted here rather than in the header, because unique_ptr needs the complete Impl to delete
// it.
Bench::~Bench() = default;

bool Bench::init(const host::Library& lib, std::string* error) {
  impl_->rate = throughput::ticks_per_ns(20);
  for (host::Build b : host::kBuilds) {
    // A build the processor lacks is skipped without an error; its runs flag stays unset and
    // available turns its cases down.
    if (!host::cpu_supports(b)) continue;
    if (!lib.tables(b, &impl_->tables[int(b)], error)) return false;
    impl_->runs[int(b)] = true;
  }
  // dladdr accepts any address inside the loaded library, so one slot of the SSE3 table is enough
  // to find the base and the symbols.
  const host::Tables& any = impl_->tables[int(host::Build::SSE3)];
  Dl_info where;
  if (!dladdr(reinterpret_cast<const void*>(any.plain), &where)) {
    *error = "cannot find the library's load address";
    return false;
  }
  impl_->base = reinterpret_cast<uintptr_t>(where.dli_fbase);
  return elfsym::load_for(reinterpret_cast<const void*>(any.plain), &impl_->symbols, error);
}

// The order matters: the runs flag is tested before a slot address is taken from the build's
// table. The baseline returns first, as it has neither table nor symbol.
bool Bench::available(const Subject& s, const Case& c) const {
  if (s.baseline) return !is_span(c);
  if (s.quad_partner && !is_span(c)) return false;
  if (s.gather_lanes && !has_gather_yardstick(c)) return false;
  if (!c.library) return false;
  if (!impl_->runs[int(s.build)]) return false;
  // The slot must hold exactly the member the table model names; anything
  // else is skipped.
  const std::string want = impl_->entry_name(s, c);
  if (impl_->symbols.name_at(reinterpret_cast<uintptr_t>(impl_->address(s, c))) != want)
    return false;
  return impl_->callee(s, c) != nullptr;
}

uint64_t Bench::run(const Subject& s, const Case& c, Scene sc, uint64_t row, uint64_t rows) {
  const ImageDescriptor* d = impl_->descriptor(c, sc);
  // Null for the baseline, so each use of fn below must choose on s.baseline first.
  const host::Slot fn = s.baseline ? nullptr : impl_->address(s, c);
  const float width = d->size[0], height = d->size[1];
  uint64_t samples = 0;
  const Kind kind = c.kind;
  if (kind == Kind::span) {
    for (uint64_t r = 0; r < rows; ++r) samples += impl_->span_row(s, c, d, row + r);
    return samples;
  }
  if (kind == Kind::quad || kind == Kind::octet ||
      kind == Kind::quad3d) {
    const Pattern& p = impl_->pattern(c, sc, d);
    const void* callee = s.baseline ? nullptr : impl_->callee(s, c);
    const QuadLoop loop = s.baseline ? nullptr : impl_->loop(s, c);
    for (uint64_t r = 0; r < rows; ++r) {
      // Only y changes from row to row; the x positions in p.coords are reused. With p.rows = 8,
      // row 9 lands on y0 + 1 * dy.
      const float y = p.y0 + float((row + r) % p.rows) * p.dy;
      if (s.baseline && kind == Kind::quad3d)
        scalar_lanes3d_row(c.scalar.read, d, p.coords, p.calls, y);
      else if (s.baseline)
        scalar_lanes_row(c.scalar.read, d, p.coords, p.calls, p.lanes, y);
      else
        loop(callee, d, p.coords, p.calls, g_out, _mm_set1_ps(y));
      samples += uint64_t(p.calls) * p.lanes;
    }
    return samples;
  }
  if (kind == Kind::write || kind == Kind::write_run) {
    const unsigned n = unsigned(width), h = unsigned(height);
    for (uint64_t r = 0; r < rows; ++r) {
      // The row index wraps at the image height, and each row is written over its full width from
      // the same colours.
      const int y = int((row + r) % h);
      if (kind == Kind::write) {
        write_row(s.baseline ? c.scalar.write : reinterpret_cast<WriteFn>(fn), d, y,
                  impl_->colors, n);
      } else {
        const RunWriteFn w = s.baseline ? c.scalar.write_run : reinterpret_cast<RunWriteFn>(fn);
        g_checksum ^= uint32_t(w(d, 0, y, n, impl_->colors));
      }
      samples += n;
    }
    return samples;
  }
  // Must stay ahead of the general read walk below, which would otherwise take these cases at the
  // scene's positions.
  if (has_geometry(c)) {  // a single-sample read on a walk of its own
    const ReadFn read = s.baseline ? c.scalar.read : reinterpret_cast<ReadFn>(fn);
    const unsigned count = unsigned(c.geometry.count);
    for (uint64_t r = 0; r < rows; ++r) {
      const RowWalk w = geometry_row(c, width, height, row + r);
      read_row(read, d, w.origin, w.step, count);
      samples += count;
    }
    return samples;
  }
  // Reads: rows of samples `step` texels apart in x and in y.
  const float step = scene_info(sc).step;
  // A step of 0.5 over a width of 64 would give 128 samples a row.
  const unsigned cols = unsigned(width / step), nrows = unsigned(height / step);
  const bool normalized = kind != Kind::read_int;
  // Positions are worked out in texels, then scaled: at height 64 and step 1, row 2 has y = 2.25 /
  // 64. For read_int the scale is 1, so they stay in texels; z is passed on unscaled.
  const float sx = normalized ? 1.0f / width : 1.0f, sy = normalized ? 1.0f / height : 1.0f;
  const float z = sample_z(c);
  const __m128 stepv = _mm_setr_ps(step * sx, 0.0f, 0.0f, 0.0f);
  for (uint64_t r = 0; r < rows; ++r) {
    const unsigned j = unsigned((row + r) % nrows);
    const __m128 base = _mm_setr_ps(0.25f * sx, (0.25f + float(j) * step) * sy, z, 0.0f);
    switch (kind) {
      case Kind::read:
        read_row(s.baseline ? c.scalar.read : reinterpret_cast<ReadFn>(fn), d, base, stepv, cols);
        break;
      case Kind::read_int:
        read_int_row(s.baseline ? c.scalar.read_int : reinterpret_cast<ReadIntFn>(fn), d, base,
                     stepv, cols);
        break;
      default: break;
    }
    samples += cols;
  }
  return samples;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle two:
// {4, 1, 3, 2} gives 2.5. Empty input gives 0.
double median_of(std::vector<double> x) {
  if (x.empty()) return 0.0;
  std::sort(x.begin(), x.end());
  const size_t m = x.size() / 2;
  return x.size() % 2 ? x[m] : (x[m - 1] + x[m]) / 2;
}

// Each median is taken on its own, so the two numbers returned may stem from different
// repetitions.
Figure median(std::vector<Figure> v) {
  std::vector<double> ns, cycles;
  for (const Figure& f : v) ns.push_back(f.ns), cycles.push_back(f.cycles);
  return Figure{median_of(ns), median_of(cycles)};
}

double Bench::time_row(const Subject& s, const Case& c, Scene sc, uint64_t row,
                       uint64_t* samples) {
  // The lookups at the head of run fall inside the timed span, spread over the samples of one row.
  const uint64_t start = throughput::ticks();
  *samples = run(s, c, sc, row, 1);
  return ticks_a_sample(start, *samples);
}

Figure Bench::measure_once(const Subject& s, const Case& c, Scene sc, double min_ms,
                           ClockLog* log) {
  // Kept per case and scene, not per subject, so subjects measured in turn continue one walk. From
  // 10, row 11 is run untimed and timing then starts at row 11 again.
  uint64_t& cursor = impl_->cursor[id(c)][int(sc)];
  run(s, c, sc, ++cursor, 1);  // warm the code and the next rows
  const double before = core_ghz();
  // Row by row: a row takes microseconds, so the rows during which another
  // process held the core are outliers that the median drops.
  const auto until = Clock::now() + std::chrono::duration<double, std::milli>(min_ms);
  std::vector<double> rows;
  uint64_t n;
  // The body runs at least once, so even min_ms = 0 leaves a row for the median.
  do {
    rows.push_back(time_row(s, c, sc, cursor++, &n));
  } while (Clock::now() < until);
  const double after = core_ghz();
  return figure(median_of(rows), log->repetition(before, after));
}

Figure Bench::figure(double ticks, double ghz) const {
  // At 2.5 ticks a nanosecond, 10 ticks are 4 ns, which at 4 GHz make 16 cycles.
  const double ns = ticks / impl_->rate;
  return Figure{ns, ns * ghz};
}

std::string Bench::callee_symbol(const Subject& s, const Case& c) const {
  return impl_->entry_name(s, c);
}

double Bench::ticks_per_ns() const { return impl_->rate; }

uint32_t Bench::checksum() const {
  uint32_t c = g_checksum;
  // Folds the bits of every sink vector into a local copy; the globals keep their values, so
  // calling this twice gives the same result.
  for (const __m128& v : g_sink) {
    uint32_t w[4];
    memcpy(w, &v, 16);
    c ^= w[0] ^ w[1] ^ w[2] ^ w[3];
  }
  return c;
}

}  // namespace throughput
