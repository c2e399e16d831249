// The channel-major table: every single-sample read and single-texel write,
// and the channel-major four-, eight-sample, span and run entry points.
#define IMG_LAYOUT "_transposed"
#include "frame/table_macros.h"

namespace IMG_NS {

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

IMG_SINGLE(write_2d_fi, "write_2d_fi_clamp_none")
IMG_SINGLE(write4_2d_fi, "write4_2d_fi_clamp_none")
IMG_SINGLE(write_3d_fi, "write_3d_fi_clamp_none")
IMG_SINGLE(write_array_2d_fi, "write_array_2d_fi_clamp_none")
IMG_SINGLE(write_2d_ii, "write_2d_ii_clamp_none")
IMG_SINGLE(write_3d_ii, "write_3d_ii_clamp_none")
IMG_SINGLE(write_2d_ui, "write_2d_ui_clamp_none")
IMG_SINGLE(write_3d_ui, "write_3d_ui_clamp_none")
IMG_SINGLE(convert_pixel, "convert_pixel")
IMG_SINGLE(write8_2d_fi, "write8_2d_fi_clamp_none")
IMG_SINGLE(write8_array_2d_fi, "write8_array_2d_fi_clamp_none")

namespace {

using ThisTable = Table<6155>;

consteval ThisTable make_table() {
  ThisTable t{};
  using K = Kind;
  for (unsigned i = 0; i < 256; ++i) {
    t.slot[0 + i] = sampler_slot(K::float_coords, i, m_read_1d_ff(i));
    t.slot[256 + i] = sampler_slot(K::int_coords, i, m_read_2d_fi(i));
    t.slot[512 + i] = sampler_slot(K::float_coords, i, m_read_2d_ff(i));
    t.slot[768 + i] = sampler_slot(K::float_coords, i, m_read4_2d_ff(i));
    t.slot[1024 + i] = sampler_slot(K::int_coords, i, m_read_3d_fi(i));
    t.slot[1280 + i] = sampler_slot(K::float_coords, i, m_read_3d_ff(i));
    t.slot[1536 + i] = sampler_slot(K::float_coords, i, m_read4_3d_ff(i));
    t.slot[1792 + i] = sampler_slot(K::float_coords, i, m_read_1d_arr_ff(i));
    t.slot[2048 + i] = sampler_slot(K::int_coords, i, m_read_2d_arr_fi(i));
    t.slot[2304 + i] = sampler_slot(K::float_coords, i, m_read_2d_arr_ff(i));
    t.slot[2563 + i] = sampler_slot(K::float_coords, i, m_read_array_2d_ff(i));
    t.slot[2820 + i] = sampler_slot(K::int_coords, i, m_read_2d_ii(i));
    t.slot[3076 + i] = sampler_slot(K::int_results, i, m_read_2d_if(i));
    t.slot[3332 + i] = sampler_slot(K::int_coords, i, m_read_3d_ii(i));
    t.slot[3588 + i] = sampler_slot(K::int_results, i, m_read_3d_if(i));
    t.slot[3844 + i] = sampler_slot(K::int_coords, i, m_read_2d_arr_ii(i));
    t.slot[4100 + i] = sampler_slot(K::int_results, i, m_read_2d_arr_if(i));
    t.slot[4358 + i] = sampler_slot(K::int_coords, i, m_read_2d_ui(i));
    t.slot[4614 + i] = sampler_slot(K::int_results, i, m_read_2d_uf(i));
    t.slot[4870 + i] = sampler_slot(K::int_coords, i, m_read_3d_ui(i));
    t.slot[5126 + i] = sampler_slot(K::int_results, i, m_read_3d_uf(i));
    t.slot[5382 + i] = sampler_slot(K::int_coords, i, m_read_2d_arr_ui(i));
    t.slot[5638 + i] = sampler_slot(K::int_results, i, m_read_2d_arr_uf(i));
    t.slot[5897 + i] = sampler_slot(K::float_coords, i, m_read8_2d_ff(i));
  }
  t.slot[2560] = t_write_2d_fi;
  t.slot[2561] = t_write4_2d_fi;
  t.slot[2562] = t_write_3d_fi;
  t.slot[2819] = t_write_array_2d_fi;
  t.slot[4356] = t_write_2d_ii;
  t.slot[4357] = t_write_3d_ii;
  t.slot[5894] = t_write_2d_ui;
  t.slot[5895] = t_write_3d_ui;
  t.slot[5896] = t_convert_pixel;
  t.slot[6153] = t_write8_2d_fi;
  t.slot[6154] = t_write8_array_2d_fi;
  return t;
}

static_assert(complete(make_table()), "every slot of the channel-major table holds an entry point");

}  // namespace

extern "C" __attribute__((visibility("default"))) constinit const ThisTable transposed_table
    __asm__("__FunctionTableTransposed_" IMG_BUILD_NAME) = make_table();

}  // namespace IMG_NS
