// The fuzz target's view of the entry-point families: each family draws its
// arguments from the input, calls its slot and checks the result against
// the scalar references of the tests.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "host/host.h"

namespace fuzz {

// Arguments drawn from the fuzz input.
struct Draw {
  FuzzedDataProvider& in;
  // A float coordinate: any bits, a special value (NaN, infinities, zeros,
  // powers of two where the builds' arithmetic turns, huge values) or a
  // value near the texel grid of an axis of the given size (divided by the
  // size when normalized).
  float coord(float size, bool normalized);
  // An integer coordinate: any bits, an extreme, or near [0, max].
  int32_t int_coord(int32_t max);
  // A float colour channel: any bits, a special value, or a value near a
  // rounding tie of the encoding.
  float colour();
  uint32_t bits32();
};

// Bytes an entry point may change, from the first texel byte.
struct Written {
  size_t offset = 0;
  size_t length = 0;
};

struct Family;

// One call of an entry point, for the checks and the report of a finding.
struct Call {
  host::Build build;
  const host::Tables* tables = nullptr;
  const host::Image* image = nullptr;
  const Family* family = nullptr;
  bool biased = true;  // uint_bias pair 32768 / 0x8000 (else 0 / 0)
  bool plain = false;  // slot of FunctionTable (else FunctionTableTransposed)
  unsigned slot = 0;
  uint32_t arg[4] = {};   // coordinate bits
  uint32_t arg2[4] = {};  // colour bits (writes)
  Written written;

  host::Slot fn() const;
  std::string describe() const;
};

[[noreturn]] void fail(const char* what, const Call& c);

struct Family {
  const char* name;
  host::ImageKind kind;
  // Draws arguments, calls the entry point and checks it; false when the
  // drawn arguments lie outside what the entry point accepts (no call made).
  bool (*run)(Draw& draw, Call& call);
};

// Float results lie in [-1, 1], or are NaN where nan_allowed; observes them.
void check_range(const Call& c, const uint32_t got[4], bool nan_allowed);
// Hands n result words of a read to the padding check: the target runs each
// read twice, with other words in the padding and slack of the image the
// second time, and the two runs must observe the same words in the same
// order (lanes the rules leave open included).
void observe(const Call& c, const uint32_t* v, int n);
// Whether the rules define the result for coordinate q of an axis of size s
// under an address mode (finite, and for the SSE3 build within its exact
// range, under repeat and mirrored repeat).
bool defined_lane(unsigned mode, bool normalized, float q, float s, bool sse2);

// Every family that this library holds and the fuzz target can check.
const std::vector<const Family*>& all_families();

}  // namespace fuzz
