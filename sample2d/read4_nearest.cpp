// The entry points of the four-sample 2D nearest reads, both layouts.
#include "sample2d/read4_nearest.h"

namespace IMG_NS {

IMG_READ4_2D_ENTRIES(IMG_NEAREST_SETTINGS, read4_2d_nearest)

}  // namespace IMG_NS
