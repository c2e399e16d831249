// Sampler settings as the tests name and list them, and the special values
// their coordinates take.
//
// A sampler index holds the address mode in bits 0-2 (clamp_none, clamp,
// clamp_edge, clamp_repeat, clamp_mirrored_repeat), normalized coordinates
// in bit 3 and the linear filter in bit 4; repeat and mirrored repeat are
// built only for normalized coordinates.
#pragma once

#include <limits>
#include <string>

namespace testlib {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();  // 0x7FC00000
constexpr float kInf = std::numeric_limits<float>::infinity();

// The built settings of each filter.
constexpr unsigned kNearest[] = {0, 1, 2, 8, 9, 10, 11, 12};
constexpr unsigned kLinear[] = {16, 17, 18, 24, 25, 26, 27, 28};

// The address mode's word in entry-point names.
inline const char* mode_word(unsigned index) {
  static const char* const kWord[] = {"clamp_none", "clamp", "clamp_edge", "clamp_repeat",
                                      "clamp_mirrored_repeat"};
  return kWord[index & 7];
}

// The setting as entry-point names spell it, e.g. "normalized_linear_clamp_edge".
inline std::string setting(unsigned index) {
  return std::string(index & 8 ? "normalized_" : "unnormalized_") +
         (index & 16 ? "linear_" : "nearest_") + mode_word(index);
}

}  // namespace testlib
