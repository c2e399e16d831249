// Prototypes of the write and integer-coordinate read entry points as the
// tests call them through table slots.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "host/host.h"

namespace calls {

using img::ImageDescriptor;

using WriteF = void (*)(const ImageDescriptor*, __m128 color, __m128i coord);
using WriteI = void (*)(const ImageDescriptor*, __m128i color, __m128i coord);
using Convert = void (*)(const float* in, void* out, const unsigned char* write_constants);
using Write4 = void (*)(const ImageDescriptor*, __m128, __m128, __m128, __m128, __m128i coord);
using WriteRun = int (*)(const ImageDescriptor*, int64_t x, int64_t y, uint64_t count,
                         const float* elements);
using WriteRunT = int (*)(const ImageDescriptor*, int64_t x, int64_t y, uint64_t count,
                          const float* r, const float* g, const float* b, const float* a);
using Stub = int (*)();
using ReadF = __m128 (*)(const ImageDescriptor*, __m128i coord);
using ReadI = __m128i (*)(const ImageDescriptor*, __m128i coord);

// Nothing checks the match: F must have the signature the entry was built with, since a call
// through the wrong function pointer type is undefined and may take its arguments from the wrong
// registers.
template <typename F>
F as(host::Slot s) {
  return reinterpret_cast<F>(s);
}

// Eight-texel write in the build's own convention (tests/per_build):
// v[k] is colour vector k, eight floats.
extern "C" {
// v points at the first row, so v[k] starts 8 * k floats in: v[3] covers floats 24 to 31.
void test_call_write8_SSE3(const void* fn, const ImageDescriptor* d, const float (*v)[8],
                           const int32_t* coord);
void test_call_write8_SSE41(const void* fn, const ImageDescriptor* d, const float (*v)[8],
                            const int32_t* coord);
void test_call_write8_AVX10(const void* fn, const ImageDescriptor* d, const float (*v)[8],
                            const int32_t* coord);
}
// Forwards to the helper of build b, so b must name the build whose table fn was taken from. There
// is no default: a value outside the three cases calls nothing and returns silently.
inline void call_write8(host::Build b, host::Slot fn, const ImageDescriptor* d,
                        const float (*v)[8], const int32_t* coord) {
  switch (b) {
    // The helpers take fn as an untyped address, hence the cast from function pointer to data
    // pointer, which POSIX platforms support.
    case host::Build::SSE3: return test_call_write8_SSE3(reinterpret_cast<const void*>(fn), d, v, coord);
    case host::Build::SSE41: return test_call_write8_SSE41(reinterpret_cast<const void*>(fn), d, v, coord);
    case host::Build::AVX10: return test_call_write8_AVX10(reinterpret_cast<const void*>(fn), d, v, coord);
  }
}

}  // namespace calls
