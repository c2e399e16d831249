// Where the samples of the several-sample reads and of the span reads fall,
// and the texels of the images they read.
#pragma once

#include <stdlib.h>
#include <xmmintrin.h>

#include "bench/cases.h"
#include "host/host.h"

namespace throughput {

// Coordinates of the several-sample reads for one scene: `calls` records of
// x[lanes] then y offsets[lanes] (then z[lanes] for 3D); row j adds
// y0 + j * dy to every y. For a span case, the span's positions, one record
// a group, for its four-sample stand-in.
struct Pattern {
  float* coords = nullptr;
  unsigned calls = 0, lanes = 4, rows = 1;
  unsigned record = 8;  // floats a call: x, y offsets (and z for 3D)
  float y0 = 0, dy = 0;
  Pattern() = default;
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  ~Pattern() { free(coords); }
};

// The pattern of case cs in scene sc on a w x h image; with swap_pairs
// every call's lanes 0 and 1, and 2 and 3, exchanged.
void build_pattern(const Case& cs, Scene sc, float w, float h, bool swap_pairs, Pattern* p);

// Row `row` (wrapping) of a single-sample read walking its geometry on a
// w x h image: sample i of the row is at origin + float(i) * step.
struct RowWalk {
  __m128 origin, step;
};
RowWalk geometry_row(const Case& cs, float w, float h, uint64_t row);

// Fills the image with the same pseudo-random texels every time.
void fill_random(const host::Image& im);

}  // namespace throughput
