// Calls an eight-texel write in its build's convention: 256-bit colour
// vectors in ymm0-ymm3 for AVX10, in memory on the stack for the others.
#include "frame/build.h"
#include "frame/records.h"

namespace IMG_NS {

#if IMG_AVX
using Octet = __m256;
IMG_INLINE Octet load_octet(const float* v) { return _mm256_loadu_ps(v); }
#else
struct Octet {
  __m128 lo, hi;
};
IMG_INLINE Octet load_octet(const float* v) { return {_mm_loadu_ps(v), _mm_loadu_ps(v + 4)}; }
#endif
using Write8 = void (*)(const img::ImageDescriptor*, Octet, Octet, Octet, Octet, __m128i);

extern "C" void call_write8(const void* fn, const img::ImageDescriptor* d, const float (*v)[8],
                            const int32_t* coord) __asm__("test_call_write8_" IMG_BUILD_NAME);
extern "C" void call_write8(const void* fn, const img::ImageDescriptor* d, const float (*v)[8],
                            const int32_t* coord) {
  reinterpret_cast<Write8>(const_cast<void*>(fn))(
      d, load_octet(v[0]), load_octet(v[1]), load_octet(v[2]), load_octet(v[3]),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(coord)));
}

}  // namespace IMG_NS
