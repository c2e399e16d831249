// Texel codec and addressing shared by every read and write.
#pragma once

#include "frame/prim.h"

namespace IMG_NS {

using img::ImageDescriptor;

// One 16-byte constant entry at a signed offset from a record's origin.
IMG_INLINE f4 read_const(const ImageDescriptor* d, int offset) {
  return _mm_load_ps(reinterpret_cast<const float*>(d->read_constants + offset));
}
IMG_INLINE i4 read_const_i(const ImageDescriptor* d, int offset) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(d->read_constants + offset));
}
IMG_INLINE f4 write_const(const unsigned char* origin, int offset) {
  return _mm_load_ps(reinterpret_cast<const float*>(origin + offset));
}
IMG_INLINE i4 write_const_i(const unsigned char* origin, int offset) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(origin + offset));
}

// texels + 8x + y*row_pitch (+ z*slice_pitch), signed 64-bit, wrapping.
IMG_INLINE unsigned char* texel_address(const ImageDescriptor* d, int32_t x, int32_t y) {
  return reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(d->texels) +
                                          scaled(x, 8) + scaled(y, d->row_pitch));
}
// The same for indices known to be inside the image (never negative), as
// the run paths' first lane is: they widen by zero extension, which the lane
// moves have done already.
IMG_INLINE const unsigned char* inside_address(const ImageDescriptor* d, i4 x, i4 y) {
  const uint64_t i = uint32_t(_mm_cvtsi128_si32(x)), j = uint32_t(_mm_cvtsi128_si32(y));
  return d->texels + i * 8 + j * uint64_t(d->row_pitch);
}
// The same for x and y in lanes 0 and 1 of one index vector. The row's
// address is formed first and held, so that it is the base register of the
// texel's load and x its scaled index: summed in the other order, g++ forms
// the column's address with one instruction more.
IMG_INLINE const unsigned char* inside_address(const ImageDescriptor* d, i4 xy) {
  const uint64_t i = uint32_t(_mm_cvtsi128_si32(xy)), j = uint32_t(lane_i<1>(xy));
  const unsigned char* row = d->texels + j * uint64_t(d->row_pitch);
  __asm__("" : "+r"(row));
  return row + i * 8;
}
// The same for a 3D or array texel: x and y in lanes 0 and 1 (one 64-bit
// move, split by a shift), z (the slice or layer) apart, all inside the
// image. The column and the slice are summed first and held, so that the
// row's offset is the load's index: the shortest form g++ gives (the two
// pitch products summed first took 3 bytes more, at the same speed).
IMG_INLINE const unsigned char* inside_address(const ImageDescriptor* d, i4 xy, uint32_t z) {
  const uint64_t q = uint64_t(_mm_cvtsi128_si64(xy));
  const uint64_t i = uint32_t(q), j = q >> 32;
  const unsigned char* column = d->texels + i * 8 + uint64_t(z) * uint64_t(d->slice_pitch);
  __asm__("" : "+r"(column));
  return column + j * uint64_t(d->row_pitch);
}
IMG_INLINE unsigned char* texel_address(const ImageDescriptor* d, int32_t x, int32_t y,
                                        int32_t z) {
  return reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(d->texels) + scaled(x, 8) +
                                          scaled(y, d->row_pitch) + scaled(z, d->slice_pitch));
}

// Offset used by the four-wide gathers: x signed, y and z unsigned against the
// low 32 bits of the pitches.
IMG_INLINE uint64_t gather_offset(const ImageDescriptor* d, int32_t x, int32_t y) {
  return scaled(x, 8) + uint64_t(uint32_t(y)) * uint64_t(uint32_t(d->row_pitch));
}
IMG_INLINE uint64_t gather_offset(const ImageDescriptor* d, int32_t x, int32_t y, int32_t z) {
  return gather_offset(d, x, y) + uint64_t(uint32_t(z)) * uint64_t(uint32_t(d->slice_pitch));
}

// The eight bytes of one texel in the low half of a register.
IMG_INLINE i4 load_texel(const void* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
// The texel at a in bytes 0-7 and the texel at b in bytes 8-15: one 8-byte
// load each, the second into the high half.
IMG_INLINE i4 load_texel_pair(const void* a, const void* b) {
  return _mm_castps_si128(
      _mm_loadh_pi(_mm_castsi128_ps(load_texel(a)), static_cast<const __m64*>(b)));
}
IMG_INLINE void store_texel(void* p, i4 packed) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
}

// Channels as signed 32-bit integers.
IMG_INLINE i4 load_texel_s32(const void* p) { return sext16_lo(load_texel(p)); }
// Channels as unsigned 32-bit integers.
IMG_INLINE i4 load_texel_u32(const void* p) { return zext16_lo(load_texel(p)); }

// max(float(c) * scale, lower_clamp) per channel.
IMG_INLINE f4 decode_channels(i4 c32, f4 scale, f4 lower_clamp) {
  return vmax(_mm_mul_ps(vfloat(c32), scale), lower_clamp);
}
IMG_INLINE f4 decode_texel(const ImageDescriptor* d, const void* p) {
  return decode_channels(load_texel_s32(p), read_const(d, img::rc::scale),
                         read_const(d, img::rc::lower_clamp));
}

// Float colour to rounded 32-bit channel values (before the 16-bit pack).
IMG_INLINE i4 encode_channels(f4 v, const unsigned char* wc) {
  f4 m = vmin(v, write_const(wc, img::wc::write_upper_clamp));
  m = vmax(m, write_const(wc, img::wc::write_lower_clamp));
  return vround(_mm_mul_ps(m, write_const(wc, img::wc::write_scale)));
}
// Encoded texel in the low 8 bytes, saturated to signed 16 bits.
IMG_INLINE i4 encode_texel(f4 v, const unsigned char* wc) {
  i4 c = encode_channels(v, wc);
  return _mm_packs_epi32(c, c);
}

// The value of a sample outside the image under clamp to border.
IMG_INLINE f4 border_color() { return _mm_setzero_ps(); }
IMG_INLINE i4 border_color_int() { return _mm_setzero_si128(); }

}  // namespace IMG_NS
