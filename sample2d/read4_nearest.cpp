// The entry points of the four-sample 2D nearest reads, both layouts.
#include "sample2d/read4_nearest.h"

namespace IMG_NS {

IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_READ4_2D, read4_2d_ff, read4_2d_nearest_return)

}  // namespace IMG_NS
