// Sampler settings of each kind of sampler-dependent family, as X-macro lists
// X(context, sampler_index, name_word). Family sources use them to emit one
// named wrapper per member; the table sources use them to fill the slots.
#pragma once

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

