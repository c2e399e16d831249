// The slot layout of the two tables of a build: the first slot of every
// sampler sub-table (one slot per sampler index, 256 in all) and every single
// slot. The table sources place their entry points by it and the host finds
// them by it; the independent table check keeps a model of its own.
#pragma once

namespace img {

// Slots a sampler sub-table spans, one per sampler index.
constexpr unsigned kSamplerSlots = 256;

// FunctionTable: the texel-major four-, eight-sample, span and run entry
// points.
namespace plain_slot {
constexpr unsigned read4_2d = 0, read4_3d = 256, write4_2d = 512, span_2d = 513,
                   write_array_2d = 769, read8_2d = 770, write8_2d = 1026;
constexpr unsigned count = 1027;
}  // namespace plain_slot

// FunctionTableTransposed: every single-sample read and single-texel write,
// and the channel-major four-, eight-sample, span and run entry points.
namespace transposed_slot {
constexpr unsigned read_1d = 0, read_2d_fi = 256, read_2d = 512, read4_2d = 768,
                   read_3d_fi = 1024, read_3d = 1280, read4_3d = 1536, read_1d_arr = 1792,
                   read_2d_arr_fi = 2048, read_2d_arr = 2304, write_2d_fi = 2560,
                   write4_2d_fi = 2561, write_3d_fi = 2562, span_2d = 2563,
                   write_array_2d_fi = 2819, read_2d_ii = 2820, read_2d_if = 3076,
                   read_3d_ii = 3332, read_3d_if = 3588, read_2d_arr_ii = 3844,
                   read_2d_arr_if = 4100, write_2d_ii = 4356, write_3d_ii = 4357,
                   read_2d_ui = 4358, read_2d_uf = 4614, read_3d_ui = 4870, read_3d_uf = 5126,
                   read_2d_arr_ui = 5382, read_2d_arr_uf = 5638, write_2d_ui = 5894,
                   write_3d_ui = 5895, convert_pixel = 5896, read8_2d = 5897,
                   write8_2d_fi = 6153, write8_array_2d_fi = 6154;
constexpr unsigned count = 6155;
}  // namespace transposed_slot

}  // namespace img
