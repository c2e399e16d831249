// Random float coordinates for the agreement tests of the reads: around the
// image, near the texel grid, or any float, then brought within the limits
// of the sampler setting (index: address mode in bits 0-2, normalized in bit
// 3) on an axis of size s.
#pragma once

#include <math.h>
#include <stdint.h>

#include <random>

#include "tests/support/ref_prim.h"
#include "tests/support/settings.h"

namespace testlib {

// How a test draws its coordinates.
struct CoordDraw {
  // Of ten kinds: [0, around) around the image, [around, grid) near the
  // texel grid, the rest any float.
  int around, grid;
  // Near the grid: texel centres and edges (n / 2s normalized, n / 2
  // otherwise, n in [-4s, 6s]) or edges only (n / s or n, n in [-2s, 3s]).
  bool centres;
  // Nudged by up to this many ulps either way.
  int nudge;
  // What clamp_none keeps: the position within [0.5, s - 0.5] (linear), or
  // above -1, NaN replaced or not (nearest).
  enum class None { centres, above_minus_one, above_minus_one_or_nan } none;
  // Clamp to border keeps the position finite (linear).
  bool finite_border;
};

// Nearest reads: clamp_none keeps u > -1 (NaN replaced); repeat keeps
// |q| < 2^31 and mirrored repeat |q| < 2^32 (the SSE3 build's range); clamp
// and clamp to edge take anything.
inline constexpr CoordDraw kNearestDraw{4, 7, true, 3, CoordDraw::None::above_minus_one, false};
// The same, near texel edges only and NaN kept for clamp_none.
inline constexpr CoordDraw kNearestEdgeDraw{4, 7, false, 3, CoordDraw::None::above_minus_one_or_nan,
                                            false};
// Linear reads: clamp_none keeps the position in [0.5, s - 0.5]; clamp to
// border keeps it finite; the repeat modes as for nearest reads.
inline constexpr CoordDraw kLinearDraw{5, 8, true, 2, CoordDraw::None::centres, true};

inline float random_coord(std::mt19937& rng, unsigned index, float s, const CoordDraw& how) {
  const float inf = kInf;
  const unsigned mode = index & 7;
  const bool normalized = index & 8;
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
  float v;
  if (kind < how.around) {
    v = unit(rng) * 3.0f - 1.0f;  // around the image
    if (!normalized) v *= s;
  } else if (kind < how.grid) {
    if (how.centres) {
      const int n = std::uniform_int_distribution<int>(-4 * int(s), 6 * int(s))(rng);
      v = normalized ? float(n) / (2.0f * s) : float(n) * 0.5f;
    } else {
      const int n = std::uniform_int_distribution<int>(-2 * int(s), 3 * int(s))(rng);
      v = normalized ? float(n) / s : float(n);
    }
    const int nudge = std::uniform_int_distribution<int>(-how.nudge, how.nudge)(rng);
    for (int i = 0; i < (nudge < 0 ? -nudge : nudge); ++i) v = nextafterf(v, nudge < 0 ? -inf : inf);
  } else {
    v = ref::from_bits(uint32_t(rng()));  // any float
  }
  const float u = normalized ? s * v : v;
  switch (mode) {
    case 0:
      if (how.none == CoordDraw::None::centres) {
        if (!(u >= 0.5f && u <= s - 0.5f))
          v = normalized ? (0.5f + unit(rng) * (s - 1.0f)) / s : 0.5f + unit(rng) * (s - 1.0f);
      } else if (!(u > -1.0f) && !(how.none == CoordDraw::None::above_minus_one_or_nan && v != v)) {
        v = normalized ? unit(rng) : unit(rng) * s;
      }
      break;
    case 1:
      if (how.finite_border && !(fabsf(u) <= 3.4028235e38f)) v = normalized ? unit(rng) : unit(rng) * s;
      break;
    case 3:
      if (!(fabsf(v) < 2147483648.0f)) v = ldexpf(unit(rng) * 2.0f - 1.0f, 31);
      break;
    case 4:
      if (!(fabsf(v) < 4294967296.0f)) v = ldexpf(unit(rng) * 2.0f - 1.0f, 32);
      break;
    default:
      break;
  }
  return v;
}

}  // namespace testlib
