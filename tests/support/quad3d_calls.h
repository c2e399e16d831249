// Calls of the four-sample 3D reads through the assembly caller and of the
// single-sample 3D read of the same setting, and the result views the 3D
// tests share.
#pragma once

#include <immintrin.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "tests/support/quad_calls.h"
#include "tests/support/ref_prim.h"
#include "tests/support/settings.h"

namespace quad3d {

using host::Build;
using img::ImageDescriptor;

using testlib::kInf;
using testlib::kNaN;
using testlib::setting;

// Four lanes of coordinates, one array per axis.
struct Coords {
  float x[4], y[4], z[4];
  void set(int lane, float qx, float qy, float qz) { x[lane] = qx, y[lane] = qy, z[lane] = qz; }
  void lane(int k, float q[4]) const { q[0] = x[k], q[1] = y[k], q[2] = z[k], q[3] = kNaN; }
};
inline std::string show(const Coords& c, int k) {
  char buf[128];
  snprintf(buf, sizeof buf, "(%.9g, %.9g, %.9g)", c.x[k], c.y[k], c.z[k]);
  return buf;
}

// One sample's four channel bits.
struct Texel4 {
  uint32_t w[4];
  bool operator==(const Texel4& o) const { return memcmp(w, o.w, 16) == 0; }
};
inline std::string show(const Texel4& t) {
  char buf[64];
  snprintf(buf, sizeof buf, "%08x %08x %08x %08x", t.w[0], t.w[1], t.w[2], t.w[3]);
  return buf;
}

// The channel bits of a reference colour.
inline Texel4 bits4(const ref::Color& c) {
  Texel4 t;
  for (int k = 0; k < 4; ++k) t.w[k] = ref::bits(c.c[k]);
  return t;
}

// The sixteen result floats as the registers hold them: texel-major (sample
// k at w[4k..4k+3]) or channel-major (channel c at w[4c..4c+3]).
struct Result16 {
  uint32_t w[16];
  bool operator==(const Result16& o) const { return memcmp(w, o.w, 64) == 0; }
  // Sample k, whatever the layout.
  Texel4 sample(bool transposed, int k) const {
    Texel4 t;
    for (int c = 0; c < 4; ++c) t.w[c] = transposed ? w[4 * c + k] : w[4 * k + c];
    return t;
  }
};

inline Result16 bits16(const quadcall::Quad& q) {
  Result16 r;
  memcpy(r.w, q.v, 64);
  return r;
}

// One call through the assembly caller; the frame after it in *frame.
inline Result16 read4(Build b, bool transposed, unsigned index, const ImageDescriptor* d,
                      const Coords& c, AbiFrame* frame = nullptr) {
  return bits16(quadcall::read4_3d(b, testlib::member(b, transposed, testlib::kRead4_3d, index), d, c.x, c.y, c.z, frame));
}

// The single-sample 3D read of the same setting and build.
inline Texel4 read1(Build b, unsigned index, const ImageDescriptor* d, const float q[4]) {
  const host::Slot fn = testlib::slot_at(b, true, host::tslot::read_3d + index);
  Texel4 t;
  _mm_storeu_ps(reinterpret_cast<float*>(t.w),
                reinterpret_cast<__m128 (*)(const ImageDescriptor*, __m128)>(fn)(d, _mm_loadu_ps(q)));
  return t;
}

}  // namespace quad3d
