// The entry points of the four-sample 2D bilinear reads, both layouts.
#include "sample2d/read4_linear.h"

namespace IMG_NS {

IMG_FOR_SETTINGS(IMG_LINEAR_SETTINGS, IMG_READ4_2D, read4_2d_ff, read4_2d_linear_wide)

}  // namespace IMG_NS
