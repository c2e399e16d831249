// The channel-major table: every single-sample read and single-texel write,
// and the channel-major four-, eight-sample, span and run entry points.
#define IMG_LAYOUT _transposed
#include "frame/table_macros.h"

namespace IMG_NS {

// Builds the exported array through which channel-major entry points are reached by slot number,
// wholly at compile time. The family macros declare the entry points and define one map per family
// from sampler index to address; make_table then joins each map with the rules of its coordinate
// or result kind. The families read_2d_ff and read_2d_arr_ff have to be expanded before the 1D
// families, whose maps call theirs.
IMG_FLOAT_FAMILY(read_2d_ff)
IMG_1D_FAMILY(read_1d_ff, read_2d_ff)
IMG_FLOAT_FAMILY(read_3d_ff)
IMG_FLOAT_FAMILY(read_2d_arr_ff)
IMG_1D_FAMILY(read_1d_arr_ff, read_2d_arr_ff)
IMG_FLOAT_FAMILY(read4_2d_ff)
IMG_FLOAT_FAMILY(read4_3d_ff)
IMG_FLOAT_FAMILY(read8_2d_ff)
IMG_SPAN_FAMILY(read_array_2d_ff)

IMG_INT_COORD_FAMILY(read_2d_fi)
IMG_INT_COORD_FAMILY(read_3d_fi)
IMG_INT_COORD_FAMILY(read_2d_arr_fi)
IMG_INT_COORD_FAMILY(read_2d_ii)
IMG_INT_COORD_FAMILY(read_3d_ii)
IMG_INT_COORD_FAMILY(read_2d_arr_ii)
IMG_INT_COORD_FAMILY(read_2d_ui)
IMG_INT_COORD_FAMILY(read_3d_ui)
IMG_INT_COORD_FAMILY(read_2d_arr_ui)

IMG_INT_RESULT_FAMILY(read_2d_if)
IMG_INT_RESULT_FAMILY(read_3d_if)
IMG_INT_RESULT_FAMILY(read_2d_arr_if)
IMG_INT_RESULT_FAMILY(read_2d_uf)
IMG_INT_RESULT_FAMILY(read_3d_uf)
IMG_INT_RESULT_FAMILY(read_2d_arr_uf)

IMG_SINGLE(write_2d_fi_clamp_none_transposed)
IMG_SINGLE(write4_2d_fi_clamp_none_transposed)
IMG_SINGLE(write_3d_fi_clamp_none_transposed)
IMG_SINGLE(write_array_2d_fi_clamp_none_transposed)
IMG_SINGLE(write_2d_ii_clamp_none_transposed)
IMG_SINGLE(write_3d_ii_clamp_none_transposed)
IMG_SINGLE(write_2d_ui_clamp_none_transposed)
IMG_SINGLE(write_3d_ui_clamp_none_transposed)
IMG_SINGLE(convert_pixel_transposed)
IMG_SINGLE(write8_2d_fi_clamp_none_transposed)
IMG_SINGLE(write8_array_2d_fi_clamp_none_transposed)

namespace {

using ThisTable = Table<img::transposed_slot::count>;

consteval ThisTable make_table() {
  // Value initialization makes every slot null, which is how complete recognizes a slot that no
  // assignment below has reached.
  ThisTable t{};
  using K = Kind;
  namespace s = img::transposed_slot;
  for (unsigned i = 0; i < img::kSamplerSlots; ++i) {
    // Indices 17 and 25 give the 1D family's own linear clamp members; index 16, for example,
    // falls through to the entry point of read_2d_ff.
    t.slot[s::read_1d + i] = sampler_slot(K::float_coords, i, m_read_1d_ff(i));
    // With int_coords only indices 0, 1 and 2 are members. Index 8 gets the trap for normalized
    // coordinates and index 16 the one for the nearest filter.
    t.slot[s::read_2d_fi + i] = sampler_slot(K::int_coords, i, m_read_2d_fi(i));
    t.slot[s::read_2d + i] = sampler_slot(K::float_coords, i, m_read_2d_ff(i));
    t.slot[s::read4_2d + i] = sampler_slot(K::float_coords, i, m_read4_2d_ff(i));
    t.slot[s::read_3d_fi + i] = sampler_slot(K::int_coords, i, m_read_3d_fi(i));
    t.slot[s::read_3d + i] = sampler_slot(K::float_coords, i, m_read_3d_ff(i));
    t.slot[s::read4_3d + i] = sampler_slot(K::float_coords, i, m_read4_3d_ff(i));
    t.slot[s::read_1d_arr + i] = sampler_slot(K::float_coords, i, m_read_1d_arr_ff(i));
    t.slot[s::read_2d_arr_fi + i] = sampler_slot(K::int_coords, i, m_read_2d_arr_fi(i));
    t.slot[s::read_2d_arr + i] = sampler_slot(K::float_coords, i, m_read_2d_arr_ff(i));
    t.slot[s::span_2d + i] = sampler_slot(K::float_coords, i, m_read_array_2d_ff(i));
    t.slot[s::read_2d_ii + i] = sampler_slot(K::int_coords, i, m_read_2d_ii(i));
    // The kind has to match the family. Under float_coords index 16 would want a member that this
    // map lacks, and the assertion below would fail; under int_coords index 8 would silently
    // become a trap, since a trap is not null.
    t.slot[s::read_2d_if + i] = sampler_slot(K::int_results, i, m_read_2d_if(i));
    t.slot[s::read_3d_ii + i] = sampler_slot(K::int_coords, i, m_read_3d_ii(i));
    t.slot[s::read_3d_if + i] = sampler_slot(K::int_results, i, m_read_3d_if(i));
    t.slot[s::read_2d_arr_ii + i] = sampler_slot(K::int_coords, i, m_read_2d_arr_ii(i));
    t.slot[s::read_2d_arr_if + i] = sampler_slot(K::int_results, i, m_read_2d_arr_if(i));
    t.slot[s::read_2d_ui + i] = sampler_slot(K::int_coords, i, m_read_2d_ui(i));
    t.slot[s::read_2d_uf + i] = sampler_slot(K::int_results, i, m_read_2d_uf(i));
    t.slot[s::read_3d_ui + i] = sampler_slot(K::int_coords, i, m_read_3d_ui(i));
    t.slot[s::read_3d_uf + i] = sampler_slot(K::int_results, i, m_read_3d_uf(i));
    t.slot[s::read_2d_arr_ui + i] = sampler_slot(K::int_coords, i, m_read_2d_arr_ui(i));
    t.slot[s::read_2d_arr_uf + i] = sampler_slot(K::int_results, i, m_read_2d_arr_uf(i));
    t.slot[s::read8_2d + i] = sampler_slot(K::float_coords, i, m_read8_2d_ff(i));
  }
  // From here on each entry point has a single slot and no sampler index. Fn carries no
  // parameters, so a caller must convert the address to the entry point's real signature first.
  t.slot[s::write_2d_fi] = write_2d_fi_clamp_none_transposed;
  t.slot[s::write4_2d_fi] = write4_2d_fi_clamp_none_transposed;
  t.slot[s::write_3d_fi] = write_3d_fi_clamp_none_transposed;
  t.slot[s::write_array_2d_fi] = write_array_2d_fi_clamp_none_transposed;
  t.slot[s::write_2d_ii] = write_2d_ii_clamp_none_transposed;
  t.slot[s::write_3d_ii] = write_3d_ii_clamp_none_transposed;
  // Unlike the signed write, this one applies the bias constants: with a bias of 32768, 40000
  // becomes 7232 and then 40000 again in 16 bits.
  t.slot[s::write_2d_ui] = write_2d_ui_clamp_none_transposed;
  t.slot[s::write_3d_ui] = write_3d_ui_clamp_none_transposed;
  // Takes source, destination and write constants directly, with no image descriptor.
  t.slot[s::convert_pixel] = convert_pixel_transposed;
  t.slot[s::write8_2d_fi] = write8_2d_fi_clamp_none_transposed;
  // The stub keeps this slot non-null, as complete requires.
  t.slot[s::write8_array_2d_fi] = write8_array_2d_fi_clamp_none_transposed;
  return t;
}

// 24 sub-tables of 256 slots plus 11 single slots make exactly 6155. The check finds empty slots
// only, not an entry point placed in the wrong one.
static_assert(complete(make_table()), "every slot of the channel-major table holds an entry point");

}  // namespace

extern "C" __attribute__((visibility("default"))) constinit const ThisTable transposed_table
    __asm__("__FunctionTableTransposed_" IMG_BUILD_NAME) = make_table();

}  // namespace IMG_NS
