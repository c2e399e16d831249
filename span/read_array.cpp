// The span entry points: read_array_2d_ff of every setting of
// IMG_SPAN_SETTINGS, texel-major (SampleArray) and channel-major
// (ChannelPlanes). Unnormalized bilinear clamp to edge has a span body of its
// own; every other setting is a group wrapper.
//
// Convention: rdi = descriptor, xmm0 = origin (x0, y0), xmm1 = step (dx, dy),
// esi = first_index, rdx = count, rcx = SampleArray or the R plane, r8, r9
// and the first stack argument = the G, B and A planes; eax = 0. AVX10
// clears the upper register state before returning.
#include "span/clamp_edge.h"

namespace IMG_NS {
namespace {

template <unsigned Index, bool Transposed>
IMG_INLINE int span_read(const ImageDescriptor* d, f4 origin, f4 step, int32_t first,
                         uint64_t count, const SpanOut<Transposed>& out) {
  int r;
  if constexpr (Index == kEdgeLinearIndex)
    r = edge_span::clamp_edge_span<Transposed>(d, origin, step, first, count, out);
  else
    r = span_groups_of_four<Index, Transposed>(d, origin, step, first, count, out);
  clear_upper_state();
  return r;
}

}  // namespace

// Both layouts of the family and a setting.
#define IMG_SPAN_READ(stem, idx, word)                                                       \
  IMG_DEFINE_ENTRY(int, stem##_##word, const ImageDescriptor* d, f4 origin, f4 step,         \
                   int32_t first, uint64_t count, float* samples) {                          \
    return span_read<idx, false>(d, origin, step, first, count, SpanOut<false>{samples});    \
  }                                                                                          \
  IMG_DEFINE_ENTRY(int, stem##_##word##_transposed, const ImageDescriptor* d, f4 origin,     \
                   f4 step, int32_t first, uint64_t count, float* r, float* g, float* b,     \
                   float* a) {                                                               \
    return span_read<idx, true>(d, origin, step, first, count, SpanOut<true>{{r, g, b, a}}); \
  }

IMG_FOR_SETTINGS(IMG_SPAN_SETTINGS, IMG_SPAN_READ, read_array_2d_ff)

}  // namespace IMG_NS

