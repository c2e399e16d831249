// The entry points of the four-sample 2D bilinear reads, both layouts.
#include "sample2d/read4_linear.h"

namespace IMG_NS {
namespace {

// The gather path of an entry point, out of line and storing its result at
// out itself (the collapse tests are made again here, cheaper than passing
// them): the run paths, inline in the store function, then need no saved
// registers or stack frame for the gather's addresses.
template <bool Transposed>
__attribute__((noinline)) void gather_store(const ImageDescriptor* d, float* out, i4 x0, i4 x1,
                                            f4 wx, i4 y0, i4 y1, f4 wy) {
  const Axis x{x0, x1, wx}, y{y0, y1, wy};
  store_wide(out, gather_path_wide<Transposed, false>(d, x, y, collapsed_all(x), collapsed_all(y)));
}

// The store body of every entry point: a run path's result is stored here,
// and so is the guarded gather's under clamp to border (kept inline: out of
// line it ran slower in the SSE builds); the other gather stores its own.
template <unsigned Index, bool Transposed>
IMG_INLINE void read4_2d_linear_store(const ImageDescriptor* d, float* out, CoordQuad c) {
  read4_2d_linear_paths<Index, Transposed>(
      d, linear_quad_taps<Index>(d, c),
      [out](const WideQuad<Transposed>& q) __attribute__((always_inline)) { store_wide(out, q); },
      [d, out](auto guarded, const Axis& x, const Axis& y, bool x_collapsed, bool y_collapsed)
          __attribute__((always_inline)) {
            if constexpr (decltype(guarded)::value)
              store_wide(out, gather_path_wide<Transposed, true>(d, x, y, x_collapsed, y_collapsed));
            else
              gather_store<Transposed>(d, out, x.i0, x.i1, x.w, y.i0, y.i1, y.w);
          });
}

}  // namespace

IMG_FOR_SETTINGS(IMG_LINEAR_SETTINGS, IMG_READ4_2D_STORE, read4_2d_ff, read4_2d_linear_store)

}  // namespace IMG_NS
