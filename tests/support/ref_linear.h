// Scalar reference of the linear sampling rules, one axis and one channel at
// a time, written from the rules and sharing no code with the library. It
// models the exact floor and rint (the SSE41 and AVX10 arithmetic); inside
// the coordinate limits of each address mode every build must match it.
// Every read also reports the corners it fetched. The taps of one axis
// follow the SSE2 floor and rint sequences with sse2 set, so that they also
// model that build beyond the range where those are exact.
#pragma once

#include <stdint.h>

#include <vector>

#include "tests/support/ref_prim.h"

namespace ref {

enum class Mode { none = 0, border = 1, edge = 2, repeat = 3, mirrored = 4 };

inline Mode mode_of(unsigned sampler_index) { return Mode(sampler_index & 7); }
inline bool normalized_of(unsigned sampler_index) { return (sampler_index >> 3) & 1; }

// Where the texels are and how large the image is.
struct Layout {
  const unsigned char* texels = nullptr;
  int64_t row_pitch = 0;
  int64_t slice_pitch = 0;
  float size[3] = {1, 1, 1};
  int32_t max[3] = {0, 0, 0};
};

struct Corner {
  int32_t i, j, k;
  bool operator==(const Corner& o) const { return i == o.i && j == o.j && k == o.k; }
};
using Reads = std::vector<Corner>;

// Two taps after the address-mode adjustment and the weight of the second.
struct Axis {
  int32_t i0 = 0, i1 = 0;
  float w = 0;
  bool collapsed() const { return i0 == i1; }
};

inline Axis linear_axis(Mode m, bool normalized, float q, float s, int32_t max,
                        bool sse2 = false) {
  float u = 0;
  switch (m) {
    case Mode::none:
    case Mode::border:
      u = normalized ? q * s : q;
      break;
    case Mode::edge:
      u = normalized ? fmax_(fmin_(q, 1.0f), 0.0f) * s : fmax_(fmin_(q, s), 0.0f);
      break;
    case Mode::repeat:
      u = (q - floor_b(q, sse2)) * s;
      break;
    case Mode::mirrored: {
      const float r = rint_b(q * 0.5f, sse2);
      u = from_bits(bits(q - (r + r)) & 0x7FFFFFFFu) * s;
      break;
    }
  }
  const float t = u + -0.5f;
  const float f = floor_b(t, sse2);
  Axis a;
  a.w = t - f;
  a.i0 = round_i(f);
  a.i1 = f != t ? int32_t(uint32_t(a.i0) + 1u) : a.i0;
  switch (m) {
    case Mode::none:
      break;
    case Mode::border:
      if (a.i0 > max) a.i0 = -1;
      if (a.i1 > max) a.i1 = -1;
      break;
    case Mode::edge:
    case Mode::mirrored:
      if (a.i0 < 0) a.i0 = 0;
      if (a.i1 > max) a.i1 = max;
      break;
    case Mode::repeat:
      if (a.i0 < 0) a.i0 += max + 1;
      if (a.i1 > max) a.i1 -= max + 1;
      break;
  }
  return a;
}

inline Color zero() { return {{0.0f, 0.0f, 0.0f, 0.0f}}; }

// a + w * (b - a) per channel.
inline Color lerp(const Color& a, const Color& b, float w) {
  Color r;
  for (int c = 0; c < 4; ++c) r.c[c] = a.c[c] + w * (b.c[c] - a.c[c]);
  return r;
}

// Decoded corner (i, j) of the plane at base, recorded in reads with slice k.
inline Color fetch(const Layout& l, const unsigned char* base, int32_t i, int32_t j, int32_t k,
                   Reads* reads) {
  if (reads) reads->push_back({i, j, k});
  return decode_texel(base + int64_t(i) * 8 + int64_t(j) * l.row_pitch);
}

// The bilinear sample of the plane at base (slice or layer k, for the record).
inline Color bilinear_plane(Mode m, const Layout& l, const unsigned char* base, int32_t k,
                            const Axis& x, const Axis& y, Reads* reads) {
  auto row = [&](int32_t j) -> Color {
    if (m == Mode::border && j < 0) return zero();
    auto corner = [&](int32_t i) {
      if (m == Mode::border && i < 0) return zero();
      return fetch(l, base, i, j, k, reads);
    };
    const Color a = corner(x.i0);
    if (x.collapsed()) return a;
    return lerp(a, corner(x.i1), x.w);
  };
  const Color r0 = row(y.i0);
  if (y.collapsed()) return r0;
  return lerp(r0, row(y.i1), y.w);
}

inline Color read_2d(unsigned sampler_index, const Layout& l, float x, float y,
                     Reads* reads = nullptr) {
  const Mode m = mode_of(sampler_index);
  const bool n = normalized_of(sampler_index);
  return bilinear_plane(m, l, l.texels, 0, linear_axis(m, n, x, l.size[0], l.max[0]),
                        linear_axis(m, n, y, l.size[1], l.max[1]), reads);
}

inline Color read_3d(unsigned sampler_index, const Layout& l, float x, float y, float z,
                     Reads* reads = nullptr) {
  const Mode m = mode_of(sampler_index);
  const bool n = normalized_of(sampler_index);
  const Axis ax = linear_axis(m, n, x, l.size[0], l.max[0]);
  const Axis ay = linear_axis(m, n, y, l.size[1], l.max[1]);
  const Axis az = linear_axis(m, n, z, l.size[2], l.max[2]);
  auto slice = [&](int32_t k) {
    if (m == Mode::border && k < 0) return zero();
    return bilinear_plane(m, l, l.texels + int64_t(k) * l.slice_pitch, k, ax, ay, reads);
  };
  const Color front = slice(az.i0);
  if (az.collapsed()) return front;
  return lerp(front, slice(az.i1), az.w);
}

// layer_index: rint, bounded to [0, layers - 1] (NaN gives the last layer).
inline int32_t layer_of(float z, float layers) {
  float t = fmin_(rint_exact(z), layers + -1.0f);
  t = fmax_(t, 0.0f);
  return round_i(t);
}

inline Color read_2d_arr(unsigned sampler_index, const Layout& l, float x, float y, float z,
                         Reads* reads = nullptr) {
  const Mode m = mode_of(sampler_index);
  const bool n = normalized_of(sampler_index);
  const int32_t layer = layer_of(z, l.size[2]);
  return bilinear_plane(m, l, l.texels + int64_t(layer) * l.slice_pitch, layer,
                        linear_axis(m, n, x, l.size[0], l.max[0]),
                        linear_axis(m, n, y, l.size[1], l.max[1]), reads);
}

// Clamp to border along x alone on row 0 of the plane at base.
inline Color border_line(const Layout& l, const unsigned char* base, int32_t k, const Axis& x,
                         Reads* reads) {
  const bool in0 = x.i0 >= 0, in1 = x.i1 >= 0;
  if (in0 && in1) {
    const Color a = fetch(l, base, x.i0, 0, k, reads);
    if (x.collapsed()) return a;
    return lerp(a, fetch(l, base, x.i0 + 1, 0, k, reads), x.w);
  }
  if (x.collapsed() || (!in0 && !in1)) return zero();
  if (!in0) return lerp(zero(), fetch(l, base, x.i1, 0, k, reads), x.w);
  return lerp(fetch(l, base, x.i0, 0, k, reads), zero(), x.w);
}

// 1D image, clamp to border (lane y of a one-row description selects row 0).
inline Color read_1d(unsigned sampler_index, const Layout& l, float x, Reads* reads = nullptr) {
  const bool n = normalized_of(sampler_index);
  return border_line(l, l.texels, 0, linear_axis(Mode::border, n, x, l.size[0], l.max[0]), reads);
}

inline Color read_1d_arr(unsigned sampler_index, const Layout& l, float x, float z,
                         Reads* reads = nullptr) {
  const bool n = normalized_of(sampler_index);
  const int32_t layer = layer_of(z, l.size[2]);
  return border_line(l, l.texels + int64_t(layer) * l.slice_pitch, layer,
                     linear_axis(Mode::border, n, x, l.size[0], l.max[0]), reads);
}

// Equal bit for bit, or NaN in the same channels.
inline bool same_or_both_nan(const float* a, const float* b, int n = 4) {
  for (int c = 0; c < n; ++c) {
    if (a[c] != a[c] && b[c] != b[c]) continue;
    if (bits(a[c]) != bits(b[c])) return false;
  }
  return true;
}

}  // namespace ref
