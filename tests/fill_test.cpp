// The platform memory fills that stand in for the system library's.
#include <gtest/gtest.h>

#include <vector>

#include "platform/fill.h"

namespace {

TEST(PlatformFill, ClearAndPatternTouchExactlyTheirBytes) {
  const unsigned char pattern[4] = {0x11, 0x22, 0x33, 0x44};
  // Offsets 0 to 8 give every start alignment modulo 8, and the 32 spare bytes leave at least 24
  // untouched ones after the range to expose an overrun.
  for (size_t offset = 0; offset < 9; ++offset) {
    for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(7), size_t(16), size_t(61)}) {
      std::vector<unsigned char> a(n + 32, 0xEE), b(n + 32, 0xEE);
      clear_bytes(a.data() + offset, n);
      fill_pattern4(b.data() + offset, pattern, n);
      for (size_t i = 0; i < a.size(); ++i) {
        const bool inside = i >= offset && i < offset + n;
        EXPECT_EQ(a[i], inside ? 0 : 0xEE) << offset << " " << n << " " << i;
        // The pattern's phase counts from the start of the range, not from the address: at offset
        // 5, byte 5 holds 0x11 and byte 8 holds 0x44.
        EXPECT_EQ(b[i], inside ? pattern[(i - offset) & 3] : 0xEE) << offset << " " << n << " " << i;
      }
    }
  }
}

}  // namespace
