// Every write entry point: single texels of 2D and 3D images from float,
// signed and unsigned colours, the memory-to-memory pixel conversion, and
// the four-, eight-texel and run writes of one row in both layouts. Writes
// have one address mode: the coordinates are used unchanged.
#include "frame/texel_pack.h"

namespace IMG_NS {

using img::ImageDescriptor;

namespace {

IMG_INLINE unsigned char* address_2d(const ImageDescriptor* d, i4 coord) {
  return texel_address(d, lane_i<0>(coord), lane_i<1>(coord));
}
IMG_INLINE unsigned char* address_3d(const ImageDescriptor* d, i4 coord) {
  return texel_address(d, lane_i<0>(coord), lane_i<1>(coord), lane_i<2>(coord));
}
// The texel four columns to the right: x + 4 as a 32-bit addition.
IMG_INLINE unsigned char* address_2d_plus4(const ImageDescriptor* d, i4 coord) {
  const int32_t x = int32_t(uint32_t(lane_i<0>(coord)) + 4u);
  return texel_address(d, x, lane_i<1>(coord));
}

IMG_INLINE void write4_texel_major(const ImageDescriptor* d, f4 c0, f4 c1, f4 c2, f4 c3,
                                   unsigned char* p) {
  store_quad(p, pack_texel_major(c0, c1, c2, c3, d->write_constants));
}
IMG_INLINE void write4_channel_major(const ImageDescriptor* d, f4 r, f4 g, f4 b, f4 a,
                                     unsigned char* p) {
  store_quad(p, pack_channel_major(r, g, b, a, d->write_constants));
}

// The run write: texel i of count at first + 8i. Groups of four texels are
// stored with aligned 16-byte stores once the address is a multiple of 16;
// before that (alignment prologue) and after the last group, texels are
// written one by one.
template <typename Source>
IMG_INLINE void write_run(const ImageDescriptor* d, int64_t x, int64_t y, uint64_t count,
                          const Source& src) {
  const unsigned char* wc = d->write_constants;
  const uint64_t first = uint64_t(reinterpret_cast<uintptr_t>(d->texels)) + uint64_t(x) * 8u +
                         uint64_t(y) * uint64_t(d->row_pitch);
  auto at = [first](uint64_t i) {
    return reinterpret_cast<unsigned char*>(uintptr_t(first + i * 8u));
  };
  uint64_t i = 0;
  if ((first & 15u) == 0) {
    for (; count - i >= 4; i += 4) store_quad_aligned(at(i), src.group_aligned(i, wc));
  } else {
    while (i < count) {
      store_texel(at(i), src.single(i, wc));
      ++i;
      if (((first + i * 8u) & 15u) == 0) break;
    }
    for (; count - i >= 4; i += 4) store_quad_aligned(at(i), src.group_unaligned(i, wc));
  }
  for (; i < count; ++i) store_texel(at(i), src.single(i, wc));
}

// Texel-major source: 16-byte aligned elements R, G, B, A.
struct SampleArraySource {
  const float* e;
  IMG_INLINE const float* element(uint64_t i) const { return e + i * 4u; }
  IMG_INLINE i4 single(uint64_t i, const unsigned char* wc) const {
    return encode_texel(_mm_load_ps(element(i)), wc);
  }
  IMG_INLINE TexelQuad group_aligned(uint64_t i, const unsigned char* wc) const {
    return pack_texel_major(_mm_load_ps(element(i)), _mm_load_ps(element(i + 1)),
                            _mm_load_ps(element(i + 2)), _mm_load_ps(element(i + 3)), wc);
  }
  IMG_INLINE TexelQuad group_unaligned(uint64_t i, const unsigned char* wc) const {
    return pack_texel_major(_mm_loadu_ps(element(i)), _mm_loadu_ps(element(i + 1)),
                            _mm_loadu_ps(element(i + 2)), _mm_loadu_ps(element(i + 3)), wc);
  }
};

// Channel-major source: four float arrays.
struct ChannelPlanesSource {
  const float *r, *g, *b, *a;
  IMG_INLINE i4 single(uint64_t i, const unsigned char* wc) const {
    const f4 rg = _mm_unpacklo_ps(_mm_load_ss(r + i), _mm_load_ss(g + i));
    const f4 ba = _mm_unpacklo_ps(_mm_load_ss(b + i), _mm_load_ss(a + i));
    return encode_texel(_mm_movelh_ps(rg, ba), wc);
  }
  IMG_INLINE TexelQuad group_aligned(uint64_t i, const unsigned char* wc) const {
    return pack_channel_major(_mm_load_ps(r + i), _mm_load_ps(g + i), _mm_load_ps(b + i),
                              _mm_load_ps(a + i), wc);
  }
  IMG_INLINE TexelQuad group_unaligned(uint64_t i, const unsigned char* wc) const {
    return pack_channel_major(_mm_loadu_ps(r + i), _mm_loadu_ps(g + i), _mm_loadu_ps(b + i),
                              _mm_loadu_ps(a + i), wc);
  }
};

// Packs both halves (texel-major or channel-major packer) before storing.
template <TexelQuad (*pack)(f4, f4, f4, f4, const unsigned char*)>
IMG_INLINE void write8(const ImageDescriptor* d, f8 v0, f8 v1, f8 v2, f8 v3, i4 coord) {
  const unsigned char* wc = d->write_constants;
  const TexelQuad first = pack(lo_half(v0), lo_half(v1), lo_half(v2), lo_half(v3), wc);
  const TexelQuad second = pack(hi_half(v0), hi_half(v1), hi_half(v2), hi_half(v3), wc);
  store_quad(address_2d(d, coord), first);
  store_quad(address_2d_plus4(d, coord), second);
  clear_upper_state();
}

}  // namespace

// ---- single texels -------------------------------------------------------

IMG_DEFINE_ENTRY(IMG_LINE_ALIGNED void, write_2d_fi_clamp_none_transposed, const ImageDescriptor* d,
                 f4 color, i4 coord) {
  store_texel(address_2d(d, coord), encode_texel(color, d->write_constants));
}

IMG_DEFINE_ENTRY(IMG_LINE_ALIGNED void, write_3d_fi_clamp_none_transposed, const ImageDescriptor* d,
                 f4 color, i4 coord) {
  store_texel(address_3d(d, coord), encode_texel(color, d->write_constants));
}

IMG_DEFINE_ENTRY(IMG_LINE_ALIGNED void, write_2d_ii_clamp_none_transposed, const ImageDescriptor* d,
                 i4 color, i4 coord) {
  store_texel(address_2d(d, coord), pack_signed(color));
}

IMG_DEFINE_ENTRY(IMG_LINE_ALIGNED void, write_3d_ii_clamp_none_transposed, const ImageDescriptor* d,
                 i4 color, i4 coord) {
  store_texel(address_3d(d, coord), pack_signed(color));
}

IMG_DEFINE_ENTRY(IMG_LINE_ALIGNED void, write_2d_ui_clamp_none_transposed, const ImageDescriptor* d,
                 i4 color, i4 coord) {
  store_texel(address_2d(d, coord), pack_unsigned(color, d->write_constants));
}

IMG_DEFINE_ENTRY(IMG_LINE_ALIGNED void, write_3d_ui_clamp_none_transposed, const ImageDescriptor* d,
                 i4 color, i4 coord) {
  store_texel(address_3d(d, coord), pack_unsigned(color, d->write_constants));
}

IMG_DEFINE_ENTRY(void, convert_pixel_transposed, const float* in, void* out,
                 const unsigned char* wc) {
  store_texel(out, encode_texel(_mm_loadu_ps(in), wc));
}

// ---- four texels ----------------------------------------------------------

IMG_DEFINE_ENTRY(void, write4_2d_fi_clamp_none, const ImageDescriptor* d, f4 c0, f4 c1, f4 c2,
                 f4 c3, i4 coord) {
  write4_texel_major(d, c0, c1, c2, c3, address_2d(d, coord));
}

IMG_DEFINE_ENTRY(void, write4_2d_fi_clamp_none_transposed, const ImageDescriptor* d, f4 r, f4 g,
                 f4 b, f4 a, i4 coord) {
  write4_channel_major(d, r, g, b, a, address_2d(d, coord));
}

// ---- eight texels ---------------------------------------------------------
// Texel-major: vector k holds texel k in its lower and texel k + 4 in its
// upper half. Channel-major: lanes 0-3 then lanes 4-7 of each channel.
// AVX10 clears the upper register halves before returning.

IMG_DEFINE_ENTRY(void, write8_2d_fi_clamp_none, const ImageDescriptor* d, f8 c0, f8 c1, f8 c2,
                 f8 c3, i4 coord) {
  write8<pack_texel_major>(d, c0, c1, c2, c3, coord);
}

IMG_DEFINE_ENTRY(void, write8_2d_fi_clamp_none_transposed, const ImageDescriptor* d, f8 r, f8 g,
                 f8 b, f8 a, i4 coord) {
  write8<pack_channel_major>(d, r, g, b, a, coord);
}

// ---- runs -------------------------------------------------------------------

IMG_DEFINE_ENTRY(int, write_array_2d_fi_clamp_none, const ImageDescriptor* d, int64_t x,
                 int64_t y, uint64_t count, const float* elements) {
  write_run(d, x, y, count, SampleArraySource{elements});
  return 1;
}

IMG_DEFINE_ENTRY(int, write_array_2d_fi_clamp_none_transposed, const ImageDescriptor* d,
                 int64_t x, int64_t y, uint64_t count, const float* r, const float* g,
                 const float* b, const float* a) {
  write_run(d, x, y, count, ChannelPlanesSource{r, g, b, a});
  return 1;
}

// Eight-texel runs are not supported: the stub writes nothing. The
// texel-major copy sits in no table.
IMG_DEFINE_ENTRY(int, write8_array_2d_fi_clamp_none_transposed) { return 1; }

IMG_DEFINE_ENTRY(__attribute__((used)) int, write8_array_2d_fi_clamp_none) { return 1; }

}  // namespace IMG_NS
