// Test entry: every entry point expects the default floating-point
// environment (round to nearest, no flush-to-zero, exceptions masked).
#include <gtest/gtest.h>
#include <xmmintrin.h>

int main(int argc, char** argv) {
  _mm_setcsr(0x1F80);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
