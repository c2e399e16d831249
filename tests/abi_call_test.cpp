// The assembly caller checked against tiny assembly callees with known
// behaviour, so that register-interface tests built on it can be trusted.
#include <gtest/gtest.h>
#include <stddef.h>
#include <xmmintrin.h>

#include "tests/support/abi_call.h"

extern "C" {
// These signatures only give the symbols an address. The tests enter the fixtures through abi_call
// alone, because several break the calling convention on purpose and a direct C++ call would
// corrupt the test's own state.
void abi_fixture_return_args();
void abi_fixture_rotate_ymm();
void abi_fixture_clobber_rbx();
void abi_fixture_clobber_rbp();
void abi_fixture_clobber_r12();
void abi_fixture_clobber_r13();
void abi_fixture_clobber_r14();
void abi_fixture_clobber_r15();
void abi_fixture_clobber_rsp();
void abi_fixture_preserve_all();
void abi_fixture_stack_arg();
void abi_fixture_vzeroupper();
void abi_fixture_set_mxcsr();
}

// abi_call.S hard-codes these offsets.
static_assert(offsetof(AbiFrame, vec) == 64);
// vec is 16 registers of 32 bytes, so stack starts at 64 + 512 = 576, and its 32 eight-byte words
// end at 832, where stack_words sits.
static_assert(offsetof(AbiFrame, stack) == 576);
static_assert(offsetof(AbiFrame, stack_words) == 832);
static_assert(offsetof(AbiFrame, use_ymm) == 840);
static_assert(offsetof(AbiFrame, rax) == 848);
static_assert(offsetof(AbiFrame, rdx) == 856);
static_assert(offsetof(AbiFrame, out) == 864);
// out has the shape of vec: 864 + 512 = 1376. A new field or a reordering in AbiFrame moves these
// numbers, and the assembly must change with them.
static_assert(offsetof(AbiFrame, stack_after) == 1376);
static_assert(offsetof(AbiFrame, mxcsr) == 1632);
static_assert(offsetof(AbiFrame, saved_ok) == 1636);

namespace {

bool have_avx() { return __builtin_cpu_supports("avx"); }

// A frame with a distinct byte in every input position.
AbiFrame pattern_frame() {
  AbiFrame f;
  // Zeroing also leaves use_ymm and stack_words at 0, so a test has to opt in to 256-bit loads and
  // stack arguments.
  memset(&f, 0, sizeof f);
  for (int i = 0; i < 6; ++i) f.gpr[i] = 0x1111111111111111ull * uint64_t(i + 1);
  // Neighbouring registers differ by 32 in each byte, so a shift by one register shows. Each upper
  // half holds nonzero bytes, so one that reads back as zero was cleared.
  for (int r = 0; r < 16; ++r)
    for (int b = 0; b < 32; ++b) f.vec[r][b] = uint8_t(r * 32 + b + 1);
  for (int i = 0; i < 32; ++i) f.stack[i] = 0x5100000000000000ull + uint64_t(i);
  // Outputs start as 0xEE so that a field the call fails to write cannot pass for a result, not
  // even for an expected zero.
  memset(f.out, 0xEE, sizeof f.out);
  memset(f.stack_after, 0xEE, sizeof f.stack_after);
  f.rax = f.rdx = 0xEEEEEEEEEEEEEEEEull;
  return f;
}

TEST(AbiCall, PassesAndRecordsArgumentsAndVectorRegisters) {
  AbiFrame f = pattern_frame();
  f.stack_words = 4;
  abi_call(reinterpret_cast<const void*>(&abi_fixture_return_args), &f);
  EXPECT_EQ(f.rax, f.gpr[0]);
  EXPECT_EQ(f.rdx, f.gpr[1]);
  // Only two integers fit in rax and rdx, so the fixture hands back the other four through its
  // stack argument words, hence stack_words = 4.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.stack_after[i], f.gpr[2 + i]) << "word " << i;
  // Words past stack_words must be recorded as zero, not left at the 0xEE fill.
  for (int i = 4; i < 32; ++i) EXPECT_EQ(f.stack_after[i], 0u) << "word " << i;
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(memcmp(f.out[r], f.vec[(r + 1) % 16], 16), 0) << "xmm" << r;
    EXPECT_TRUE(abi_upper_zero(f, r)) << "xmm" << r;
  }
  EXPECT_EQ(f.saved_ok, kAllCalleeSaved);
  // This exact comparison includes the sticky exception flags, so keep floating-point arithmetic
  // out of the lines between the call and here.
  EXPECT_EQ(f.mxcsr, _mm_getcsr());
}

TEST(AbiCall, FullYmmRegistersWithUseYmm) {
  if (!have_avx()) GTEST_SKIP() << "no AVX";
  AbiFrame f = pattern_frame();
  f.use_ymm = 1;
  abi_call(reinterpret_cast<const void*>(&abi_fixture_rotate_ymm), &f);
  for (int r = 0; r < 16; ++r)
    EXPECT_EQ(memcmp(f.out[r], f.vec[(r + 1) % 16], 32), 0) << "ymm" << r;
  EXPECT_EQ(f.saved_ok, kAllCalleeSaved);
}

TEST(AbiCall, ReportsEachBrokenCalleeSavedRegister) {
  struct Case {
    void (*fn)();
    // Bits of saved_ok that must be clear after the call; the last row, with 0, checks that
    // nothing is reported falsely.
    uint32_t lost;
    const char* name;
  } cases[] = {
      {abi_fixture_clobber_rbx, 1u << 0, "rbx"}, {abi_fixture_clobber_rbp, 1u << 1, "rbp"},
      {abi_fixture_clobber_r12, 1u << 2, "r12"}, {abi_fixture_clobber_r13, 1u << 3, "r13"},
      {abi_fixture_clobber_r14, 1u << 4, "r14"}, {abi_fixture_clobber_r15, 1u << 5, "r15"},
      {abi_fixture_clobber_rsp, 1u << 6, "rsp"}, {abi_fixture_preserve_all, 0, "none"},
  };
  for (const Case& c : cases) {
    AbiFrame f = pattern_frame();
    f.stack_words = 2;
    abi_call(reinterpret_cast<const void*>(c.fn), &f);
    EXPECT_EQ(f.saved_ok, kAllCalleeSaved & ~c.lost) << c.name;
  }
}

TEST(AbiCall, StackArgumentsSitAboveAnAlignedReturnAddress) {
  AbiFrame f = pattern_frame();
  f.stack_words = 4;
  abi_call(reinterpret_cast<const void*>(&abi_fixture_stack_arg), &f);
  // Reading the first and last of the four words shows both where the area starts and that its
  // order is kept.
  EXPECT_EQ(f.rax, f.stack[0]);
  EXPECT_EQ(f.rdx, f.stack[3]);
  uint64_t rsp_mod16;
  abi_get_out(f, 0, &rsp_mod16, 8);
  EXPECT_EQ(rsp_mod16, 8u);  // 16-aligned before the call
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.stack_after[i], f.stack[i]);
}

TEST(AbiCall, VzeroupperClearsUpperHalves) {
  if (!have_avx()) GTEST_SKIP() << "no AVX";
  AbiFrame f = pattern_frame();
  f.use_ymm = 1;
  abi_call(reinterpret_cast<const void*>(&abi_fixture_vzeroupper), &f);
  for (int r = 0; r < 16; ++r) {
    EXPECT_TRUE(abi_upper_zero(f, r)) << "ymm" << r;
    EXPECT_EQ(memcmp(f.out[r], f.vec[r], 16), 0) << "xmm" << r;
  }
  // Without the instruction the upper halves come back as loaded.
  AbiFrame g = pattern_frame();
  g.use_ymm = 1;
  abi_call(reinterpret_cast<const void*>(&abi_fixture_preserve_all), &g);
  for (int r = 0; r < 16; ++r) EXPECT_EQ(memcmp(g.out[r], g.vec[r], 32), 0) << "ymm" << r;
}

TEST(AbiCall, RecordsMxcsrAndRestoresTheCallers) {
  const uint32_t before = _mm_getcsr();
  AbiFrame f = pattern_frame();
  f.gpr[0] = 0x9FC0;  // flush-to-zero, round toward zero, denormals-are-zero
  abi_call(reinterpret_cast<const void*>(&abi_fixture_set_mxcsr), &f);
  EXPECT_EQ(f.mxcsr, 0x9FC0u);
  // The frame keeps the callee's value while the thread gets its own back; otherwise the changed
  // float mode would carry over into later tests.
  EXPECT_EQ(_mm_getcsr(), before);
}

}  // namespace
