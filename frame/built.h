// Which entry-point families this library holds. The slots of a family that
// is not built point to a named placeholder that aborts when called.
#pragma once

#define IMG_HAVE_WRITES 1            // single, four, eight and run writes, convert_pixel
#define IMG_HAVE_INT_COORD_READS 1   // read_*_fi, read_*_ii, read_*_ui
#define IMG_HAVE_NEAREST_READS 1     // nearest single-sample reads, all result types
#define IMG_HAVE_LINEAR_READS 1      // bilinear and trilinear single-sample reads

#define IMG_HAVE_READ4_2D_NEAREST 1  // four-sample 2D nearest reads and their eight-sample reads

#define IMG_HAVE_READ4_2D_LINEAR 1   // four-sample 2D bilinear reads and their eight-sample reads

#define IMG_HAVE_READ4_3D_NEAREST 1  // four-sample 3D nearest reads

#define IMG_HAVE_READ4_3D_LINEAR 1   // four-sample 3D trilinear reads

#define IMG_HAVE_SPAN_READS 1        // span reads but the clamp-to-border span bodies

#define IMG_HAVE_SPAN_BORDER_READS 0 // the nearest and bilinear clamp-to-border span bodies
