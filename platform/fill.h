/* Memory fills that the host platform provides to the library. This machine
   has no such library, so these stand in for it; they are compiled once, for
   the baseline instruction set, and shared by all builds. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets n bytes at dst to zero. */
void clear_bytes(void* dst, size_t n);
/* Fills n bytes at dst with the 4-byte pattern repeated from dst on; a
   trailing partial pattern is written as its leading bytes. */
void fill_pattern4(void* dst, const void* pattern, size_t n);

#ifdef __cplusplus
}
#endif
