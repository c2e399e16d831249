/*
 * Zeroes memory or repeats a four-byte pattern through volatile stores, which keeps either loop
 * from being turned into a library fill call.
 */
#include "platform/fill.h"

#include <stdint.h>

__attribute__((visibility("hidden"))) void clear_bytes(void* dst, size_t n) {
  volatile unsigned char* p = (volatile unsigned char*)dst;
  unsigned char* q = (unsigned char*)dst;
  size_t i = 0;
  /* Bytes up to an 8-byte boundary, then whole words, then the tail. */
  for (; i < n && ((uintptr_t)(q + i) & 7); ++i) p[i] = 0;
  /* For dst 5 past a boundary and n = 20: 3 single bytes, two words here, 1 tail byte. */
  for (; i + 8 <= n; i += 8) *(volatile uint64_t*)(q + i) = 0;
  for (; i < n; ++i) p[i] = 0;
}

__attribute__((visibility("hidden"))) void fill_pattern4(void* dst, const void* pattern,
                                                         size_t n) {
  const unsigned char* pat = (const unsigned char*)pattern;
  volatile unsigned char* p = (volatile unsigned char*)dst;
  /* The phase follows i, not the address, so dst needs no alignment; n = 6 writes pattern bytes 0,
     1, 2, 3, 0, 1. */
  for (size_t i = 0; i < n; ++i) p[i] = pat[i & 3];
}
