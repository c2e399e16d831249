// Outputs of the clamp-to-border span bodies and the span helpers they share.
//
// Group g of a span is samples 4g to 4g + 3. Texel-major output (one
// 16-byte R, G, B, A element per sample) puts group g at floats 16g to
// 16g + 15; channel-major output (four planes) puts channel c of the group
// at floats 4g to 4g + 3 of plane c. Every store is a 16-byte aligned store.
#pragma once

#include "span/frame.h"

namespace IMG_NS {
namespace border_span {

// The span outputs of the span reads.
template <bool Transposed>
using Out = SpanOut<Transposed>;

// Group g stored as the border value, +0.0 in every channel.
template <bool Transposed>
IMG_INLINE void border_fill(const Out<Transposed>& out, uint64_t g) {
  out.fill(g, _mm_setzero_ps());
}

}  // namespace border_span
}  // namespace IMG_NS
