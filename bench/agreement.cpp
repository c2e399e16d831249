// The agreement check: the largest difference between what a build returns
// (or stores) and what the scalar baseline does at the same positions, or
// for the span reads what the four-sample read of the same setting does.
#include <emmintrin.h>
#include <string.h>

#include <vector>

#include "bench/bench_impl.h"
#include "bench/report.h"

namespace throughput {
namespace {

// Lane k of a result of `lanes` samples at out: four floats a lane
// texel-major (plain), channel j of lane k at float lanes * j + k
// channel-major.
__m128 quad_lane(const float* out, unsigned k, bool plain, unsigned lanes = 4) {
  return plain ? _mm_load_ps(out + 4 * k)
               : _mm_setr_ps(out[k], out[lanes + k], out[2 * lanes + k], out[3 * lanes + k]);
}

}  // namespace

double Bench::max_difference(const Subject& s, const Case& cs, Scene sc) {
  if (s.baseline || !available(s, cs)) return 0.0;
  const ImageDescriptor* d = impl_->descriptor(cs, sc);
  const host::Slot fn = impl_->address(s, cs);
  double worst = 0.0;
  auto diff = [&worst](__m128 a, __m128 b) {
    float x[4], y[4];
    _mm_storeu_ps(x, a);
    _mm_storeu_ps(y, b);
    for (int k = 0; k < 4; ++k) {
      const double e = x[k] > y[k] ? double(x[k]) - y[k] : double(y[k]) - x[k];
      if (!(e <= worst)) worst = e;  // a NaN difference is the worst
    }
  };
  const Kind kind = cs.kind;
  if (kind == Kind::write || kind == Kind::write_run) {
    // Write row 0 both ways and compare the stored channels.
    const unsigned n = unsigned(d->size[0]);
    std::vector<int16_t> mine(4 * n), theirs(4 * n);
    const Subject base = baseline_subject();
    run(base, cs, sc, 0, 1);
    memcpy(theirs.data(), d->texels, 8 * n);
    run(s, cs, sc, 0, 1);
    memcpy(mine.data(), d->texels, 8 * n);
    for (unsigned i = 0; i < 4 * n; ++i) {
      const int e = mine[i] > theirs[i] ? mine[i] - theirs[i] : theirs[i] - mine[i];
      if (e / 32767.0 > worst) worst = e / 32767.0;
    }
    return worst;
  }
  if (kind == Kind::span) {
    // Row 1: the span read against its four-sample stand-in, group by group.
    const Subject partner = partner_subject(s.build);
    if (!available(partner, cs)) return 0.0;
    const uint64_t count = impl_->span_row(s, cs, d, 1);
    const Pattern& p = impl_->pattern(cs, sc, d);
    const float y = p.y0 + float(1 % p.rows) * p.dy;
    const QuadLoop loop = impl_->loop(partner, cs);
    const void* quad = reinterpret_cast<const void*>(impl_->address(partner, cs));
    for (unsigned q = 0; q < p.calls; ++q) {
      loop(quad, d, p.coords + p.record * q, 1, g_out, _mm_set1_ps(y));
      for (unsigned k = 0; k < 4 && 4 * q + k < count; ++k) {
        const uint64_t i = 4 * q + k;
        diff(quad_lane(g_out, k, cs.plain),
             cs.plain ? _mm_load_ps(g_span + 4 * i)
                      : _mm_setr_ps(g_span[i], g_span[2048 + i], g_span[4096 + i],
                                    g_span[6144 + i]));
      }
    }
    return worst;
  }
  if (kind == Kind::quad || kind == Kind::octet ||
      kind == Kind::quad3d) {
    // Row 1 of the pattern, one call at a time, against the scalar sampler.
    const Pattern& p = impl_->pattern(cs, sc, d);
    const float y = p.y0 + float(1 % p.rows) * p.dy;
    const ReadFn scalar = cs.scalar.read;
    for (unsigned q = 0; q < p.calls; ++q) {
      const float* c = p.coords + p.record * q;
      impl_->loop(s, cs)(impl_->callee(s, cs), d, c, 1, g_out, _mm_set1_ps(y));
      const bool three = kind == Kind::quad3d;
      for (unsigned k = 0; k < p.lanes; ++k)
        diff(quad_lane(g_out, k, cs.plain, p.lanes),
             scalar(d, _mm_setr_ps(c[k], y + c[p.lanes + k], three ? c[2 * p.lanes + k] : 0, 0)));
    }
    return worst;
  }
  if (has_geometry(cs)) {  // row 7 of the walk, one call at a time
    const RowWalk w = geometry_row(cs, d->size[0], d->size[1], 7);
    for (uint64_t i = 0; i < cs.geometry.count; ++i) {
      const __m128 c = _mm_add_ps(w.origin, _mm_mul_ps(_mm_set1_ps(float(int(i))), w.step));
      diff(reinterpret_cast<ReadFn>(fn)(d, c), cs.scalar.read(d, c));
    }
    return worst;
  }
  const float step = scene_info(sc).step;
  const float width = d->size[0], height = d->size[1];
  const unsigned cols = unsigned(width / step);
  const bool normalized = kind != Kind::read_int;
  const float sx = normalized ? 1.0f / width : 1.0f, sy = normalized ? 1.0f / height : 1.0f;
  const float z = sample_z(cs);
  for (unsigned i = 0; i < cols; ++i) {
    const __m128 c = _mm_setr_ps((0.25f + float(i) * step) * sx, (0.25f + 7 * step) * sy, z, 0);
    if (kind == Kind::read) {
      diff(reinterpret_cast<ReadFn>(fn)(d, c), cs.scalar.read(d, c));
    } else {
      const __m128i q = _mm_cvttps_epi32(c);
      diff(reinterpret_cast<ReadIntFn>(fn)(d, q), cs.scalar.read_int(d, q));
    }
  }
  return worst;
}

void print_agreement(FILE* out, Bench& bench, const Subject& s) {
  fprintf(out, "scalar baseline against %s, largest difference over one row:", s.name().c_str());
  bool any = false;
  for (const Case& c : kCases) {
    if (!bench.available(s, c)) continue;
    double worst = 0.0;
    for (Scene sc : kScenes)
      if (has_scene(c, sc)) {
        const double e = bench.max_difference(s, c, sc);
        if (!(e <= worst)) worst = e;
      }
    fprintf(out, "%s %s %.2g", any ? "," : "", c.name, worst);
    any = true;
  }
  fprintf(out, "%s\n", any ? "" : " nothing built");
}

}  // namespace throughput
