// The texel codec and addressing of this build behind plain functions.
#include "frame/codec.h"
#include "kernel/values.h"
#include "tests/per_build/probes.h"

namespace IMG_NS {
namespace {

void c_decode(const ImageDescriptor* d, const void* t, float* o) {
  _mm_storeu_ps(o, decode_texel(d, t));
}
void c_load_s32(const void* t, int32_t* o) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), load_texel_s32(t));
}
void c_load_u32(const void* t, uint32_t* o) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), load_texel_u32(t));
}
void c_encode(const float* v, const unsigned char* wc, void* t) {
  store_texel(t, encode_texel(_mm_loadu_ps(v), wc));
}
void c_encode_channels(const float* v, const unsigned char* wc, int32_t* o) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), encode_channels(_mm_loadu_ps(v), wc));
}
// A negative z selects the 2D overload, so the 3D one can be probed only from slice 0 up. The
// result is a byte offset from the first texel, and the conversion to a signed type makes an
// address 8 bytes before it come out as -8.
int64_t c_address(const ImageDescriptor* d, int32_t x, int32_t y, int32_t z) {
  const unsigned char* p = z < 0 ? texel_address(d, x, y) : texel_address(d, x, y, z);
  return int64_t(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(d->texels));
}
uint64_t c_gather(const ImageDescriptor* d, int32_t x, int32_t y, int32_t z) {
  return z < 0 ? gather_offset(d, x, y) : gather_offset(d, x, y, z);
}
void c_border(float* o, int32_t* oi) {
  _mm_storeu_ps(o, border_color());
  _mm_storeu_si128(reinterpret_cast<__m128i*>(oi), border_color_int());
}

// Decodes the same 16 bytes, two adjacent texels, in both of the decoder's ways. The caller must
// provide 16 floats: the first eight come from two() and the last eight from split().
void c_decode_pair(const ImageDescriptor* d, const void* p, float* o) {
  const Decoder dec(d);
  const i4 raw = _mm_loadu_si128(static_cast<const __m128i*>(p));
  const DecodedTwo t = dec.two(raw);
  const DecodedPair c = dec.split(raw);
  _mm_storeu_ps(o, t.lo);
  _mm_storeu_ps(o + 4, t.hi);
  _mm_storeu_ps(o + 8, c.lo);
  _mm_storeu_ps(o + 12, c.hi);
}

}  // namespace

// The entries are matched by position, so their order must follow the fields of CodecOps. A const
// at namespace scope is local to its source unless declared extern.
extern const probes::CodecOps codec_ops = {
    c_decode, c_load_s32, c_load_u32, c_encode, c_encode_channels, c_address, c_gather, c_border,
    c_decode_pair,
};

}  // namespace IMG_NS
