// Scalar reference of nearest sampling: the texel index of one coordinate per
// address mode, the array layer, and the texel a nearest read fetches, lane
// by lane from the rules, sharing no code with the library. With sse2 set it
// follows the SSE3 build's floor and rint sequences, so that it also models
// that build beyond the range where they are exact.
#pragma once

#include <stdint.h>
#include <string.h>

#include "tests/support/ref_prim.h"

namespace ref {

enum NearestMode : unsigned { none = 0, border = 1, edge = 2, repeat = 3, mirrored = 4 };

inline float abs_bits(float v) { return from_bits(bits(v) & 0x7FFFFFFFu); }

inline float guarded_rint(float v, float limit) {
  const bool guard = !(v == -0.0f) && abs_bits(v) < limit;
  if (!guard) return v;
  return from_bits(bits(float(round_i(v))) | (bits(v) & 0x80000000u));
}

// Texel index of coordinate q on an axis of size s. Under clamp to border an
// outside lane gives a negative index. Repeat and mirrored repeat bound the
// scaled coordinate to [0, s], which keeps every coordinate in the image and
// changes nothing where the scaled value already lies in that range.
inline int32_t nearest_index(unsigned mode, bool normalized, float q, float s, bool sse2) {
  switch (mode) {
    case none: {
      float u = normalized ? s * q : q;
      return trunc_i(fmin_(u, s + -1.0f));
    }
    case edge: {
      float u = normalized ? s * fmax_(fmin_(q, 1.0f), 0.0f) : fmax_(fmin_(q, s), 0.0f);
      return trunc_i(u) - (s <= u ? 1 : 0);
    }
    case border: {
      float u = normalized ? s * q : q;
      if (u < 0.0f || s <= u) return -1;
      return trunc_i(u);  // NaN: -2^31, outside as well
    }
    case repeat: {
      float r = q - floor_b(q, sse2);
      float u = fmax_(fmin_(s * r, s), 0.0f);
      return u == s ? 0 : trunc_i(u);
    }
    case mirrored: {
      float n = rint_b(q * 0.5f, sse2);
      float u = fmin_(s * abs_bits(q - (n + n)), s);
      return trunc_i(u) - (u == s ? 1 : 0);
    }
  }
  return kIndefinite;
}

// Layer of coordinate z among `layers` layers.
inline int32_t layer_index(float z, float layers, float round_limit, bool sse2) {
  float r = sse2 ? guarded_rint(z, round_limit) : rint_exact(z);
  float t = fmax_(fmin_(r, layers + -1.0f), 0.0f);
  return round_i(t);
}

// The texel a nearest read fetches: x, y and z (3D) or layer (arrays), or
// inside == false for the border.
struct Pick {
  bool inside;
  int32_t x, y, z;
};
enum class Shape { image2d, image3d, array2d };

inline Pick nearest_pick(unsigned sampler_index, Shape shape, const float q[4],
                         const float size[4], float round_limit, bool sse2) {
  const unsigned mode = sampler_index & 7;
  const bool normalized = (sampler_index & 8) != 0;
  Pick p{true, nearest_index(mode, normalized, q[0], size[0], sse2),
         nearest_index(mode, normalized, q[1], size[1], sse2), 0};
  if (shape == Shape::image3d) p.z = nearest_index(mode, normalized, q[2], size[2], sse2);
  if (shape == Shape::array2d) p.z = layer_index(q[2], size[2], round_limit, sse2);
  if (mode == border)
    p.inside = p.x >= 0 && p.y >= 0 && (shape != Shape::image3d || p.z >= 0);
  return p;
}

}  // namespace ref
