// The records the host fills: the image descriptor and the two constant
// records, addressed by signed byte offsets from their origins. These layouts
// are the binary interface with the host and must not change.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace img {

struct alignas(16) ImageDescriptor {
  int32_t max_coord[4];         // largest valid x, y, z/layer index
  float size[4];                // width, height, depth/layers as floats
  int64_t row_pitch;            // bytes between rows
  int64_t slice_pitch;          // bytes between 3D slices or array layers
  unsigned char* texels;        // texel (0, 0, 0)
  const unsigned char* read_constants;   // origin of the read constants
  const unsigned char* write_constants;  // origin of the write constants
};
static_assert(offsetof(ImageDescriptor, size) == 16);
static_assert(offsetof(ImageDescriptor, row_pitch) == 32);
static_assert(offsetof(ImageDescriptor, slice_pitch) == 40);
static_assert(offsetof(ImageDescriptor, texels) == 48);
static_assert(offsetof(ImageDescriptor, read_constants) == 56);
static_assert(offsetof(ImageDescriptor, write_constants) == 64);
// Only bytes 0-71 are ever read; alignment pads the type to 80.
constexpr size_t kDescriptorBytes = 72;

// Read-constant entries, byte offsets from the record's origin.
namespace rc {
constexpr int scale = -0x60;            // 4 floats: 1/32767
constexpr int half_texel = 0x30;        // 4 floats: 0.5
constexpr int lower_clamp = 0x40;       // 4 floats: -1.0
constexpr int unit = 0x60;              // 4 floats: 1.0
constexpr int round_limit = 0x70;       // 4 floats: 2^23
constexpr int lane_index = 0xC0;        // 4 int32: 0, 1, 2, 3
constexpr int raw_lower_clamp = 0xF0;   // 8 int16: -32767
constexpr int lane_step = 0x100;        // 4 floats: 4.0
constexpr int first = -0x60;            // lowest entry
constexpr int end = 0x110;              // one past the highest entry
}  // namespace rc

// Write-constant entries, byte offsets from the record's origin.
namespace wc {
constexpr int write_scale = -0x60;       // 4 floats: 32767.0
constexpr int write_upper_clamp = -0x20; // 4 floats: 1.0
constexpr int write_lower_clamp = -0x10; // 4 floats: -1.0
constexpr int channel_mask = 0x60;       // 4 uint32: 0xFFFF
constexpr int uint_bias32 = 0x80;        // 4 int32: 32768 or 0
constexpr int uint_bias16 = 0x90;        // 8 int16: 0x8000 or 0
constexpr int abs_mask = 0xA0;           // 4 uint32: 0x7FFFFFFF
constexpr int first = -0x60;
constexpr int end = 0xB0;
}  // namespace wc

}  // namespace img
