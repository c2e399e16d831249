// The texel-major table: four-, eight-sample, span and run entry points whose
// results or sources are texel-major.
#define IMG_LAYOUT  // texel-major: no suffix
#include "frame/table_macros.h"

namespace IMG_NS {

// Builds, at compile time, an exported array of entry-point addresses indexed by slot number. Each
// family supplies declarations and a map from sampler index to entry point; make_table passes that
// map's result through sampler_slot, which puts a trap at an index the rules forbid.
IMG_FLOAT_FAMILY(read4_2d_ff)
IMG_FLOAT_FAMILY(read4_3d_ff)
IMG_FLOAT_FAMILY(read8_2d_ff)
IMG_SPAN_FAMILY(read_array_2d_ff)

IMG_SINGLE(write4_2d_fi_clamp_none)
IMG_SINGLE(write_array_2d_fi_clamp_none)
IMG_SINGLE(write8_2d_fi_clamp_none)

namespace {

using ThisTable = Table<img::plain_slot::count>;

consteval ThisTable make_table() {
  ThisTable t{};
  using K = Kind;
  namespace s = img::plain_slot;
  for (unsigned i = 0; i < img::kSamplerSlots; ++i) {
    t.slot[s::read4_2d + i] = sampler_slot(K::float_coords, i, m_read4_2d_ff(i));
    t.slot[s::read4_3d + i] = sampler_slot(K::float_coords, i, m_read4_3d_ff(i));
    t.slot[s::span_2d + i] = sampler_slot(K::float_coords, i, m_read_array_2d_ff(i));
    t.slot[s::read8_2d + i] = sampler_slot(K::float_coords, i, m_read8_2d_ff(i));
  }
  t.slot[s::write4_2d] = write4_2d_fi_clamp_none;
  t.slot[s::write_array_2d] = write_array_2d_fi_clamp_none;
  t.slot[s::write8_2d] = write8_2d_fi_clamp_none;
  return t;
}

// Four sub-tables of 256 slots and three writes make exactly 1027, so overlapping ranges in
// plain_slot would leave a null slot and stop the build here.
static_assert(complete(make_table()), "every slot of the texel-major table holds an entry point");

}  // namespace

extern "C" __attribute__((visibility("default"))) constinit const ThisTable plain_table
    __asm__("__FunctionTable_" IMG_BUILD_NAME) = make_table();

}  // namespace IMG_NS
