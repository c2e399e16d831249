// Per-build probes: thin functions around the library's primitives and codec,
// compiled once per build (tests/per_build/*.cpp) so that the tests can run
// exactly the code each build runs. Index the tables with host::Build.
#pragma once

#include <stdint.h>

#include "frame/records.h"

namespace probes {

using img::ImageDescriptor;

// Four-lane operations on arrays (inputs and outputs of 4 elements).
struct PrimOps {
  void (*floor)(const float* v, float* out);           // the build's floor
  void (*rint)(const float* v, float* out);            // the build's rint
  void (*emulated_floor)(const float* v, float* out);  // the SSE2 sequences
  void (*emulated_rint)(const float* v, float* out);
  void (*guarded_rint)(const float* v, float limit, float* out);
  void (*min)(const float* a, const float* b, float* out);
  void (*max)(const float* a, const float* b, float* out);
  void (*trunc)(const float* v, int32_t* out);
  void (*round)(const float* v, int32_t* out);
  void (*imin)(const int32_t* a, const int32_t* b, int32_t* out);
  void (*imax)(const int32_t* a, const int32_t* b, int32_t* out);
  void (*sext16_lo)(const uint16_t* words8, int32_t* out);
  void (*sext16_hi)(const uint16_t* words8, int32_t* out);
  void (*zext16_lo)(const uint16_t* words8, uint32_t* out);
  int32_t (*lane)(const int32_t* v, int k);
  void (*floor_index)(const float* v, float* floor_out, int32_t* index_out);
  void (*imax0)(const int32_t* a, int32_t* out);
  void (*lane_pairs)(const int32_t* v, int64_t* out);  // lanes 0-1, then lanes 2-3, by lanes01
  void (*bounded_layer)(const float* z, float last, int32_t* out);
  void (*ceil_index)(const float* v, int32_t* out);  // from v and floor_index(v)
  void (*imin_next)(const int32_t* a, const int32_t* max, int32_t* out);
  // edge_index without and with max (s - 1), of unnormalized and normalized q
  void (*edge_index)(const float* q, const float* s, bool normalized, int32_t* out);
  void (*edge_index_max)(const float* q, const float* s, bool normalized, int32_t* out);
  // The single-sample bilinear collapse tests of the taps of (q[0], q[1]) on
  // axes of sizes s[0], s[1] (max_coord s - 1) under address mode `mode`
  // (none, edge or mirrored repeat): the per-axis bits (bit 0 x, bit 1 y) and
  // the one test of the usual sample.
  void (*collapse_tests)(unsigned mode, bool normalized, const float* q, const float* s,
                         int* axes, bool* any);
};

struct CodecOps {
  void (*decode_texel)(const ImageDescriptor* d, const void* texel, float* out);
  void (*load_s32)(const void* texel, int32_t* out);
  void (*load_u32)(const void* texel, uint32_t* out);
  void (*encode_texel)(const float* rgba, const unsigned char* write_constants, void* texel);
  void (*encode_channels)(const float* rgba, const unsigned char* write_constants, int32_t* out);
  // texel_address - texels, and gather_offset; z < 0 means a 2D image.
  int64_t (*address_offset)(const ImageDescriptor* d, int32_t x, int32_t y, int32_t z);
  uint64_t (*gather_offset)(const ImageDescriptor* d, int32_t x, int32_t y, int32_t z);
  void (*border)(float* out, int32_t* out_int);
  // The decodes of a texel pair's 16 bytes: out[0-3] and out[4-7] the two
  // texels (texel-major), out[8-15] the channel-major split (R, B, R', B',
  // G, A, G', A').
  void (*decode_pair)(const ImageDescriptor* d, const void* pair, float* out);
};

}  // namespace probes

#define IMG_PROBE_DECLARE(ns)              \
  namespace ns {                           \
  extern const probes::PrimOps prim_ops;   \
  extern const probes::CodecOps codec_ops; \
  }
// The test side (not the per-build objects, which must not pull in host code).
#ifndef IMG_NS
#include "host/host.h"

IMG_PROBE_DECLARE(isa_sse3)
IMG_PROBE_DECLARE(isa_sse41)
IMG_PROBE_DECLARE(isa_avx10)
#undef IMG_PROBE_DECLARE

namespace probes {

inline const PrimOps& prim(host::Build b) {
  switch (b) {
    case host::Build::SSE3: return isa_sse3::prim_ops;
    case host::Build::SSE41: return isa_sse41::prim_ops;
    default: return isa_avx10::prim_ops;
  }
}
inline const CodecOps& codec(host::Build b) {
  switch (b) {
    case host::Build::SSE3: return isa_sse3::codec_ops;
    case host::Build::SSE41: return isa_sse41::codec_ops;
    default: return isa_avx10::codec_ops;
  }
}

}  // namespace probes
#endif  // IMG_NS
