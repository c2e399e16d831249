/*
 * Computes where samples fall and fills images with repeatable noise. build_pattern collects x, y
 * offsets and optional z per lane in parallel vectors, may swap neighbouring lanes, then packs
 * them into one aligned record a call. geometry_row describes the same geometry as an origin and a
 * step, so its y scaling has to stay in line with the y0 and dy that build_pattern sets.
 */
#include "bench/positions.h"

#include <string.h>

#include <utility>
#include <vector>

namespace throughput {

// Expects a fresh Pattern: coords is overwritten without freeing an earlier buffer, and the
// Pattern owns the new one.
void build_pattern(const Case& cs, Scene sc, float w, float h, bool swap_pairs, Pattern* p) {
  const unsigned lanes = cs.kind == Kind::octet ? 8 : 4;
  const float step = scene_info(sc).step;
  std::vector<float> x, yo, z;  // per call, lanes each
  auto lane4 = [&](float a, float b, float c, float d, float ya, float yb, float yc, float yd) {
    x.insert(x.end(), {a / w, b / w, c / w, d / w});
    yo.insert(yo.end(), {ya / h, yb / h, yc / h, yd / h});
  };
  p->lanes = lanes;
  if (has_geometry(cs)) {
    // The geometry's positions, one record a call: x0 + dx * t and dy * t
    // (the row's y0 is added by the call loop), t = float(k).
    const Geometry& g = cs.geometry;
    const float sx = g.normalized ? 1.0f / w : 1.0f, sy = g.normalized ? 1.0f / h : 1.0f;
    const float ox = g.ox * sx, dx = g.dx * sx, dy = g.dy * sy;
    // Rounds the count up to whole calls: 10 samples in 4 lanes become 12 positions, with the last
    // two continuing the walk past the count.
    for (uint64_t k = 0; k < (g.count + lanes - 1) / lanes * lanes; ++k) {
      const float t = float(int(k));
      x.push_back(ox + dx * t);
      yo.push_back(dy * t);
    }
    // Geometry rows are one texel apart, hence dy = sy, which is 1 / h for normalized coordinates.
    p->rows = g.rows, p->y0 = g.oy * sy, p->dy = sy;
    if (cs.kind == Kind::quad3d) z.assign(x.size(), sample_z(cs));
  } else switch (cs.lanes) {
    case Lanes::run:  // texel centres of four consecutive columns
      for (unsigned q = 0; q < unsigned(w) / 4; ++q)
        lane4(4 * q + 0.5f, 4 * q + 1.5f, 4 * q + 2.5f, 4 * q + 3.5f, 0, 0, 0, 0);
      p->rows = unsigned(h), p->y0 = 0.5f / h, p->dy = 1.0f / h;
      break;
    case Lanes::contiguous:  // taps 4q + k and 4q + k + 1
      // Subtracting 4 keeps the right-hand tap inside the image: w = 64 gives 15 calls, the last
      // lane at 59.8 with taps 59 and 60.
      for (unsigned q = 0; q < unsigned(w - 4) / 4; ++q)
        lane4(4 * q + 0.8f, 4 * q + 1.8f, 4 * q + 2.8f, 4 * q + 3.8f, 0, 0, 0, 0);
      p->rows = unsigned(h), p->y0 = 0.3f / h, p->dy = 1.0f / h;
      break;
    case Lanes::stride2:  // taps 8q + 2k and 8q + 2k + 1
      for (unsigned q = 0; q < unsigned(w - 8) / 8; ++q)
        lane4(8 * q + 0.8f, 8 * q + 2.8f, 8 * q + 4.8f, 8 * q + 6.8f, 0, 0, 0, 0);
      p->rows = unsigned(h), p->y0 = 0.3f / h, p->dy = 1.0f / h;
      break;
    case Lanes::gather:  // 2 x 2 pixel quads, 0.93 texel apart
      // Each quad advances two pixels of 0.93 texel. At w = 64 that makes 33 quads, the last
      // reaching about x = 60.7.
      for (unsigned q = 0; q < unsigned((w - 1.5f) / 1.86f); ++q) {
        const float a = 0.25f + 1.86f * q;
        lane4(a, a + 0.93f, a, a + 0.93f, 0, 0, 0.93f, 0.93f);
      }
      p->rows = unsigned((h - 1.5f) / 1.86f), p->y0 = 0.25f / h, p->dy = 1.86f / h;
      break;
    case Lanes::border:  // quads down the left edge, lanes 0 and 2 outside
      // Here the quads advance in y, so b goes into the y offsets and the pattern is a single row
      // with y0 = 0.
      for (unsigned q = 0; q < unsigned((h - 1.5f) / 1.86f); ++q) {
        const float b = 0.25f + 1.86f * q;
        lane4(-0.5f, 0.43f, -0.5f, 0.43f, b, b, b + 0.93f, b + 0.93f);
      }
      p->rows = 1, p->y0 = 0, p->dy = 0;
      break;
    case Lanes::walk:  // a row walk, lanes consecutive samples
      // Whole calls only: w = 64 with a step of 0.5 gives 128 samples, or 32 calls of 4 lanes, and
      // a remainder is dropped.
      for (unsigned q = 0; q < unsigned(w / step) / lanes; ++q)
        for (unsigned k = 0; k < lanes; ++k) {
          x.push_back((0.25f + float(lanes * q + k) * step) / w);
          yo.push_back(0.0f);
        }
      p->rows = unsigned(h / step), p->y0 = 0.25f / h, p->dy = step / h;
      // 3D: at the depth of the case's surface.
      if (cs.kind == Kind::quad3d) z.assign(x.size(), sample_z(cs));
      break;
  }
  // Lanes 0, 1, 2, 3 become 1, 0, 3, 2. Coordinates of a lane move together, so a call still reads
  // the same positions. Both lane counts are even, so a pair never straddles two calls.
  if (swap_pairs)
    for (size_t k = 0; k + 1 < x.size(); k += 2) {
      std::swap(x[k], x[k + 1]);
      std::swap(yo[k], yo[k + 1]);
      if (!z.empty()) std::swap(z[k], z[k + 1]);
    }
  p->calls = unsigned(x.size() / lanes);
  // Floats a record: 8 for four 2D lanes, 16 for eight, 12 for four 3D lanes.
  p->record = (z.empty() ? 2 : 3) * lanes;
  void* mem = nullptr;
  // The 64 spare bytes keep the size nonzero even without calls and leave room behind the last
  // record.
  if (posix_memalign(&mem, 64, sizeof(float) * p->record * p->calls + 64) != 0) abort();
  p->coords = static_cast<float*>(mem);
  for (unsigned q = 0; q < p->calls; ++q)
    for (unsigned k = 0; k < lanes; ++k) {
      p->coords[p->record * q + k] = x[lanes * q + k];
      p->coords[p->record * q + lanes + k] = yo[lanes * q + k];
      if (!z.empty()) p->coords[p->record * q + 2 * lanes + k] = z[lanes * q + k];
    }
}

RowWalk geometry_row(const Case& cs, float w, float h, uint64_t row) {
  const Geometry& g = cs.geometry;
  const float sx = g.normalized ? 1.0f / w : 1.0f, sy = g.normalized ? 1.0f / h : 1.0f;
  // Rows wrap: with 16 rows, row 18 repeats row 2. g.rows must not be zero.
  const float y = (g.oy + float(row % g.rows)) * sy;
  return RowWalk{_mm_setr_ps(g.ox * sx, y, sample_z(cs), 0.0f),
                 _mm_setr_ps(g.dx * sx, g.dy * sy, 0.0f, 0.0f)};
}

void fill_random(const host::Image& im) {
  // The xorshift state must start nonzero, because zero would only ever produce zero.
  uint64_t s = 0x9E3779B97F4A7C15ull;
  unsigned char* p = im.descriptor()->texels;
  // Only whole 8-byte words are written; a shorter tail keeps its contents.
  const size_t n = im.extent() / 8;
  for (size_t i = 0; i < n; ++i) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    memcpy(p + 8 * i, &s, 8);
  }
}

}  // namespace throughput
