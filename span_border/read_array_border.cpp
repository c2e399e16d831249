// The clamp-to-border span entry points: read_array_2d_ff of every setting
// of IMG_SPAN_BORDER_SETTINGS, texel-major (SampleArray) and channel-major
// (ChannelPlanes).
//
// Convention: rdi = descriptor, xmm0 = origin (x0, y0), xmm1 = step (dx, dy),
// esi = first_index, rdx = count, rcx = SampleArray or the R plane, r8, r9
// and the first stack argument = the G, B and A planes; eax = 0. AVX10
// clears the upper register state before returning.
#include "span_border/linear_border.h"
#include "span_border/nearest_border.h"

namespace IMG_NS {
namespace {

template <unsigned Index, bool Transposed>
IMG_INLINE int border_span_read(const ImageDescriptor* d, f4 origin, f4 step, int32_t first,
                                uint64_t count, const border_span::Out<Transposed>& out) {
  int r;
  if constexpr (filter_of(Index) == img::sampler::linear) {
    r = border_span::linear_span<Transposed>(d, origin, step, first, count, out);
  } else {
    const ImageDescriptor desc = local_descriptor(d);
    r = border_span::nearest_span<Index, Transposed>(&desc, origin, step, first, count, out);
  }
  clear_upper_state();
  return r;
}

}  // namespace

// Both layouts of the family and a setting.
#define IMG_SPAN_BORDER_READ(stem, idx, word)                                              \
  IMG_DEFINE_ENTRY(int, stem##_##word, const ImageDescriptor* d, f4 origin, f4 step,       \
                   int32_t first, uint64_t count, float* samples) {                        \
    return border_span_read<idx, false>(d, origin, step, first, count,                     \
                                        border_span::Out<false>{samples});                 \
  }                                                                                        \
  IMG_DEFINE_ENTRY(int, stem##_##word##_transposed, const ImageDescriptor* d, f4 origin,   \
                   f4 step, int32_t first, uint64_t count, float* r, float* g, float* b,   \
                   float* a) {                                                             \
    return border_span_read<idx, true>(d, origin, step, first, count,                      \
                                       border_span::Out<true>{{r, g, b, a}});              \
  }

IMG_FOR_SETTINGS(IMG_SPAN_BORDER_SETTINGS, IMG_SPAN_BORDER_READ, read_array_2d_ff)

}  // namespace IMG_NS

