// The entry points of the four-sample 2D bilinear reads, both layouts.
#include "sample2d/read4_linear.h"

namespace IMG_NS {

IMG_READ4_2D_ENTRIES(IMG_LINEAR_SETTINGS, read4_2d_linear_wide)

}  // namespace IMG_NS
