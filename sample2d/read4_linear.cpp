// The entry points of the four-sample 2D bilinear reads, both layouts.
#include "sample2d/read4_linear.h"

namespace IMG_NS {
namespace {

// The gather path of the entry points, out of line and returning in the
// result registers itself (the collapse tests are made again here, cheaper
// than passing them): the run paths, inline in the entry, then need no
// saved registers or stack frame for the gather's addresses, and the entry
// ends in a jump here. One function a layout, named as the four-sample
// reads are.
template <bool Transposed>
IMG_INLINE QuadReturn gather_return(const ImageDescriptor* d, i4 x0, i4 x1, f4 wx, i4 y0, i4 y1,
                                    f4 wy) {
  const Axis x{x0, x1, wx}, y{y0, y1, wy};
  return returned(gather_path_wide<Transposed, false>(d, x, y, collapsed_all(x), collapsed_all(y)));
}
}  // namespace

#define IMG_GATHER_RETURN(fn, name, transposed)                                                  \
  extern "C" __attribute__((noinline)) QuadReturn fn(const ImageDescriptor* d, i4 x0, i4 x1,     \
                                                     f4 wx, i4 y0, i4 y1, f4 wy)                 \
      __asm__(IMG_ENTRY_NAME(name));                                                             \
  extern "C" QuadReturn fn(const ImageDescriptor* d, i4 x0, i4 x1, f4 wx, i4 y0, i4 y1, f4 wy) { \
    return gather_return<transposed>(d, x0, x1, wx, y0, y1, wy);                                 \
  }
IMG_GATHER_RETURN(read4_2d_linear_gather, "read4_2d_ff_linear_gather", false)
IMG_GATHER_RETURN(read4_2d_linear_gather_transposed, "read4_2d_ff_linear_gather_transposed", true)
#undef IMG_GATHER_RETURN

namespace {

// The body of every entry point: a run path's result is returned here, and
// so is the guarded gather's under clamp to border (kept inline: out of
// line it ran slower in the SSE builds); the other gather returns its own.
template <unsigned Index, bool Transposed>
IMG_INLINE QuadReturn read4_2d_linear_return(const ImageDescriptor* d, CoordQuad c) {
  return read4_2d_linear_paths<Index, Transposed>(
      d, linear_quad_taps<Index>(d, c),
      [](const WideQuad<Transposed>& q) __attribute__((always_inline)) { return returned(q); },
      [d](auto guarded, const Axis& x, const Axis& y, bool x_collapsed, bool y_collapsed)
          __attribute__((always_inline)) -> QuadReturn {
            if constexpr (decltype(guarded)::value)
              return returned(gather_path_wide<Transposed, true>(d, x, y, x_collapsed, y_collapsed));
            else
              return (Transposed ? read4_2d_linear_gather_transposed : read4_2d_linear_gather)(
                  d, x.i0, x.i1, x.w, y.i0, y.i1, y.w);
          });
}

}  // namespace

IMG_FOR_SETTINGS(IMG_LINEAR_SETTINGS, IMG_READ4_2D, read4_2d_ff, read4_2d_linear_return)

}  // namespace IMG_NS
