// The state behind Bench, shared by the runner and the agreement check.
#pragma once

#include <stdlib.h>

#include <memory>
#include <string>
#include <utility>

#include "bench/cases.h"
#include "bench/drivers.h"
#include "bench/positions.h"
#include "bench/runner.h"
#include "tools/elf_symbols.h"
#include "tools/table_check.h"

namespace throughput {

// Images and patterns are made on first use and kept until the object dies, so references from
// pattern() stay valid across later calls.
struct Bench::Impl {
  host::Constants constants;
  host::Tables tables[3];
  bool runs[3] = {false, false, false};
  elfsym::SymbolTable symbols;
  host::Image image[2];  // per scene
  host::Image volume, array;
  bool made[2] = {false, false};
  bool made_volume = false, made_array = false;
  float* colors = nullptr;  // 4096 colours, 16-byte aligned
  uintptr_t base = 0;  // load address of the library
  double rate = 1.0;   // time-stamp ticks a nanosecond
  uint64_t cursor[kCaseCount][2] = {};
  std::unique_ptr<Pattern> patterns[kCaseCount][2][2];  // case, scene, swapped pairs

  // The cache key leaves out the size of d: the first call for a key fixes the positions, so later
  // calls must pass an image of the same size, as descriptor() does for a given case and scene.
  const Pattern& pattern(const Case& c, Scene sc, const ImageDescriptor* d,
                         bool swap_pairs = false) {
    std::unique_ptr<Pattern>& p = patterns[id(c)][int(sc)][swap_pairs];
    if (!p) {
      p.reset(new Pattern);
      build_pattern(c, sc, d->size[0], d->size[1], swap_pairs, p.get());
    }
    return *p;
  }

  // The slot of the case, or of the four-sample read that stands in for a
  // span.
  static std::pair<bool, unsigned> slot_of(const Subject& s, const Case& c) {
    if (s.quad_partner)
      return {c.plain, (c.plain ? host::slot::read4_2d : host::tslot::read4_2d) + c.index};
    return {c.plain, c.slot + c.index};
  }
  std::string entry_name(const Subject& s, const Case& c) const {
    const auto [plain, slot] = slot_of(s, c);
    return tablecheck::expected(plain, slot, s.build);
  }
  // The entry point.
  const void* callee(const Subject& s, const Case& c) const {
    return reinterpret_cast<const void*>(address(s, c));
  }
  QuadLoop loop(const Subject& s, const Case& c) const {
    const bool avx = s.build == host::Build::AVX10;
    switch (c.kind) {
      case Kind::span:
      case Kind::quad: return avx ? img_quad_regs_avx : img_quad_regs_sse;
      case Kind::quad3d: return avx ? img_quad3d_regs_avx : img_quad3d_regs_sse;
      default: return avx ? img_octet_avx : img_octet_sse;
    }
  }

  // colors is released with free(), so it has to come from the malloc family, not from new.
  ~Impl() { free(colors); }

  // Never returns false: a failed create aborts, which is why descriptor() ignores the result.
  bool make(host::Image& im, host::ImageKind kind, int64_t side, int64_t depth, bool& made) {
    if (made) return true;
    host::ImageSpec spec;
    spec.kind = kind;
    spec.width = spec.height = side;
    spec.depth = depth;
    std::string error;
    if (!im.create(spec, constants, &error)) {
      fprintf(stderr, "throughput: %s\n", error.c_str());
      abort();
    }
    fill_random(im);
    made = true;
    return true;
  }

  const ImageDescriptor* descriptor(const Case& c, Scene sc) {
    // A wide case takes image 1 even in the magnified scene: "span edge k4 4096" gives k = 1, and
    // Scene(1) supplies the side of 4096.
    const int k = sc == Scene::magnified && c.surface != Surface::wide ? 0 : 1;
    if (c.surface == Surface::volume) {
      make(volume, host::ImageKind::image3d, 1024, 2, made_volume);
      return volume.descriptor();
    }
    if (c.surface == Surface::array) {
      make(array, host::ImageKind::array2d, 1024, 2, made_array);
      return array.descriptor();
    }
    make(image[k], host::ImageKind::image2d, scene_info(Scene(k)).side, 1, made[k]);
    return image[k].descriptor();
  }

  host::Slot address(const Subject& s, const Case& c) const {
    const unsigned slot = slot_of(s, c).second;
    const host::Tables& t = tables[int(s.build)];
    return c.plain ? t.plain[slot] : t.transposed[slot];
  }

  // Row `row` of a span case: the span read, or its four-sample stand-in.
  uint64_t span_row(const Subject& s, const Case& cs, const ImageDescriptor* d, uint64_t row) {
    const Geometry& c = cs.geometry;
    const Pattern& p = pattern(cs, Scene::magnified, d, s.gather_lanes);
    // Rows wrap at p.rows: with the 500 rows of kSlant, row 503 reads row 3 again.
    const float y = p.y0 + float(row % p.rows) * p.dy;
    if (s.quad_partner) {
      loop(s, cs)(reinterpret_cast<const void*>(address(s, cs)), d, p.coords, p.calls, g_out,
                  _mm_set1_ps(y));
      return c.count;
    }
    const float sx = c.normalized ? 1.0f / d->size[0] : 1.0f;
    const float sy = c.normalized ? 1.0f / d->size[1] : 1.0f;
    const __m128 origin = _mm_setr_ps(c.ox * sx, y, 0.0f, 0.0f);
    const __m128 step = _mm_setr_ps(c.dx * sx, c.dy * sy, 0.0f, 0.0f);
    int r;
    // The channel planes start 2048 floats apart, which max_difference relies on when reading them
    // back, so count may not exceed 2048; the longest span has 1096.
    if (cs.plain)
      r = reinterpret_cast<SpanPlain>(address(s, cs))(d, origin, step, 0, c.count, g_span);
    else
      r = reinterpret_cast<SpanPlanes>(address(s, cs))(d, origin, step, 0, c.count, g_span,
                                                       g_span + 2048, g_span + 4096,
                                                       g_span + 6144);
    g_checksum ^= uint32_t(r);
    return c.count;
  }
};

}  // namespace throughput
