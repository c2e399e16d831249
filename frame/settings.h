// Sampler settings: the fields of a sampler index, the only names of its
// address modes and filters and the only decoders of an index, shared by the
// library and the host; and the settings of each kind of sampler-dependent
// family as X-macro lists X(context, sampler_index, name_word). Family
// sources use the lists to define one entry point per member; the table
// sources use them to fill the slots.
#pragma once

#if defined(IMG_BUILD_SSE3) || defined(IMG_BUILD_SSE41) || defined(IMG_BUILD_AVX10)
#include "frame/build.h"
#endif

namespace img {
namespace sampler {

// Bits 0-2: the address mode.
constexpr unsigned clamp_none = 0, clamp = 1, clamp_edge = 2, clamp_repeat = 3,
                   clamp_mirrored_repeat = 4;
// Bit 3: normalized coordinates.
constexpr unsigned normalized_bit = 1u << 3;
// Bits 4-5: the filter; bits 6-7: the mip mode (0 is the only member's).
constexpr unsigned nearest = 0, linear = 1;

constexpr unsigned index(unsigned address_mode, bool normalized, unsigned filter,
                         unsigned mip = 0) {
  return address_mode | (normalized ? normalized_bit : 0u) | (filter << 4) | (mip << 6);
}

constexpr unsigned address_of(unsigned index) { return index & 7; }
constexpr bool normalized_of(unsigned index) { return (index & normalized_bit) != 0; }
constexpr unsigned filter_of(unsigned index) { return (index >> 4) & 3; }
constexpr unsigned mip_of(unsigned index) { return (index >> 6) & 3; }

}  // namespace sampler
}  // namespace img

#ifdef IMG_NS
// The library's code decodes indices unqualified.
namespace IMG_NS {
using img::sampler::address_of;
using img::sampler::filter_of;
using img::sampler::mip_of;
using img::sampler::normalized_of;
}  // namespace IMG_NS
#endif

// IMG_FOR_SETTINGS(LIST, M, arguments...): M(arguments..., sampler_index,
// name_word) for every setting of LIST; a family source defines its entry
// points with it, the family's stem among the arguments.
#define IMG_FOR_SETTINGS(LIST, ...) LIST(IMG_SETTING_X_, (__VA_ARGS__))
#define IMG_SETTING_X_(c, idx, word) IMG_SETTING_APPLY_(IMG_UNPAREN c, idx, word)
#define IMG_SETTING_APPLY_(...) IMG_SETTING_CALL_(__VA_ARGS__)
#define IMG_SETTING_CALL_(M, ...) M(__VA_ARGS__)
// (a, b) -> a, b
#define IMG_UNPAREN(...) __VA_ARGS__

#define IMG_NEAREST_SETTINGS(X, c)                  \
  X(c, 0, unnormalized_nearest_clamp_none)          \
  X(c, 1, unnormalized_nearest_clamp)               \
  X(c, 2, unnormalized_nearest_clamp_edge)          \
  X(c, 8, normalized_nearest_clamp_none)            \
  X(c, 9, normalized_nearest_clamp)                 \
  X(c, 10, normalized_nearest_clamp_edge)           \
  X(c, 11, normalized_nearest_clamp_repeat)         \
  X(c, 12, normalized_nearest_clamp_mirrored_repeat)

#define IMG_LINEAR_SETTINGS(X, c)                   \
  X(c, 16, unnormalized_linear_clamp_none)          \
  X(c, 17, unnormalized_linear_clamp)               \
  X(c, 18, unnormalized_linear_clamp_edge)          \
  X(c, 24, normalized_linear_clamp_none)            \
  X(c, 25, normalized_linear_clamp)                 \
  X(c, 26, normalized_linear_clamp_edge)            \
  X(c, 27, normalized_linear_clamp_repeat)          \
  X(c, 28, normalized_linear_clamp_mirrored_repeat)

// The two clamp-to-border linear members that 1D images have of their own.
#define IMG_LINEAR_BORDER_SETTINGS(X, c)            \
  X(c, 17, unnormalized_linear_clamp)               \
  X(c, 25, normalized_linear_clamp)

// Span reads: the settings served without the clamp-to-border span bodies,
// and the three clamp-to-border settings that have bodies of their own.
#define IMG_SPAN_SETTINGS(X, c)                     \
  X(c, 0, unnormalized_nearest_clamp_none)          \
  X(c, 2, unnormalized_nearest_clamp_edge)          \
  X(c, 8, normalized_nearest_clamp_none)            \
  X(c, 10, normalized_nearest_clamp_edge)           \
  X(c, 11, normalized_nearest_clamp_repeat)         \
  X(c, 12, normalized_nearest_clamp_mirrored_repeat) \
  X(c, 16, unnormalized_linear_clamp_none)          \
  X(c, 18, unnormalized_linear_clamp_edge)          \
  X(c, 24, normalized_linear_clamp_none)            \
  X(c, 25, normalized_linear_clamp)                 \
  X(c, 26, normalized_linear_clamp_edge)            \
  X(c, 27, normalized_linear_clamp_repeat)          \
  X(c, 28, normalized_linear_clamp_mirrored_repeat)

#define IMG_SPAN_BORDER_SETTINGS(X, c)              \
  X(c, 1, unnormalized_nearest_clamp)               \
  X(c, 9, normalized_nearest_clamp)                 \
  X(c, 17, unnormalized_linear_clamp)

// Integer-coordinate families.
#define IMG_INTCOORD_SETTINGS(X, c) \
  X(c, 0, clamp_none)               \
  X(c, 1, clamp)                    \
  X(c, 2, clamp_edge)

