// Shared frame of the four- and eight-sample 2D reads: the entry adapters
// that give a body its register interface, on top of the kernel layer
// (kernel/: the coordinate and result types, the blends, the decode and the
// four-wide texel fetches).
//
// Writing a four-sample family
// ----------------------------
// A family supplies one body template per filter,
//
//   template <unsigned Index, bool Transposed>
//   IMG_INLINE QuadResult<Transposed> body(const ImageDescriptor* d, CoordQuad c);
//
// (Index is the sampler index; Transposed selects the channel-major layout),
// and defines its entry points with
//
//   IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_READ4_2D, read4_2d_ff, body)
//
// (or IMG_LINEAR_SETTINGS; IMG_READ4_2D_STORE with a store body that stores
// its result with store_wide, as both 2D families do)
// in a source of sample2d/ inside namespace IMG_NS. That gives every setting
// of the list both entry points, __read4_2d_ff_<word>_snorm16_rgba_<BUILD> and
// __read4_2d_ff_<word>_transposed_snorm16_rgba_<BUILD>. The eight-sample reads
// (read8.cpp) call the same body templates directly, so a family's bodies
// must live in a header: the nearest ones in sample2d/read4_nearest.h
// (read4_2d_nearest), the bilinear ones in sample2d/read4_linear.h
// (read4_2d_linear), which read8.cpp includes. Span reads call the bodies
// directly as well.
//
// The register interface
// ----------------------
// A four-sample read takes rdi = descriptor, xmm0 = x[4], xmm1 = y[4] and
// returns its sixteen floats in xmm0-xmm3 (SSE3, SSE41) or in ymm0-ymm1 with
// live upper halves (AVX10): ymm0 = v[0] | v[1], ymm1 = v[2] | v[3]. No C++
// convention returns that, so each entry point is a small assembly adapter
// around a compiled store function "<entry>.store"(d, out, x, y): it reserves
// 72 bytes of stack (leaving the 64-byte slot 16-byte aligned and the callee's
// stack aligned), passes the slot's address in rsi with rdi, xmm0 and xmm1
// untouched, calls the store function and reloads the registers from the
// slot (IMG_QUAD_RELOAD_ASM in frame/prim.h, or IMG_WIDE_RELOAD_ASM for the
// 2D reads, whose store functions store 32-byte halves in AVX10). The
// AVX10 reads never execute vzeroupper: their callers clear the upper state
// themselves. Only the low 128 bits of ymm0 and ymm1 are read on entry.
#pragma once

#include "frame/settings.h"
#include "kernel/fetch.h"

namespace IMG_NS {

using img::ImageDescriptor;


// ---- Entry adapters ---------------------------------------------------------

// The adapter: an entry point named `entry` (a string) that calls the store
// function `store` (a string) as store(rdi, rsp-slot, xmm0, xmm1, xmm2) and
// returns the slot in the result registers with `reload` (IMG_QUAD_RELOAD_ASM,
// or IMG_WIDE_RELOAD_ASM where the store function stores with store_wide).
// Usable by any several-register read whose store function takes the
// descriptor, the slot and up to eight vector arguments.
#define IMG_QUAD_ADAPTER_ASM(entry, store, reload) \
  __asm__(".pushsection .text\n"                \
          ".p2align 4\n"                        \
          ".globl " entry "\n"                  \
          ".hidden " entry "\n"                 \
          ".type " entry ", @function\n"        \
          entry ":\n"                           \
          ".cfi_startproc\n"                    \
          "subq $72, %rsp\n"                    \
          ".cfi_adjust_cfa_offset 72\n"         \
          "movq %rsp, %rsi\n"                   \
          "call " store "\n"                    \
          reload                                \
          "addq $72, %rsp\n"                    \
          ".cfi_adjust_cfa_offset -72\n"        \
          "ret\n"                               \
          ".cfi_endproc\n"                      \
          ".size " entry ", .-" entry "\n"      \
          ".popsection\n");

// One four-sample entry point `stem` (its C++ and assembler name is the
// adapter's): the store function stem##_store(d, out, coords...), named
// "<entry>.store", whose body is the statement given last, and the adapter
// with `reload`. The store function has external (hidden) linkage and a
// build-specific name so that its convention stays the plain System V one
// the adapter relies on.
#define IMG_READ4_DEFINE(stem, coords, reload, ...)                                          \
  IMG_DEFINE_LABELLED(void, stem##_store, IMG_ENTRY_NAME(#stem) ".store",                \
                      const ImageDescriptor* d, float* out, IMG_UNPAREN coords) {        \
    __VA_ARGS__;                                                                         \
  }                                                                                      \
  IMG_QUAD_ADAPTER_ASM(IMG_ENTRY_NAME(#stem), IMG_ENTRY_NAME(#stem) ".store", reload)

// An entry point whose store function stores body<idx, transposed>(d, quad) ...
#define IMG_READ4_ENTRY(stem, coords, quad, body, idx, transposed)   \
  IMG_READ4_DEFINE(stem, coords, IMG_QUAD_RELOAD_ASM,                 \
                   store_quad(out, body<idx, transposed>(d, IMG_UNPAREN quad)))
// ... or is store<idx, transposed>(d, out, quad), which stores the result
// itself with store_wide.
#define IMG_READ4_STORE_ENTRY(stem, coords, quad, store, idx, transposed) \
  IMG_READ4_DEFINE(stem, coords, IMG_WIDE_RELOAD_ASM,                     \
                   store<idx, transposed>(d, out, IMG_UNPAREN quad))

// Both layouts of a four-sample 2D family (stem, body) and setting; a family
// source defines its entry points with
//   IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_READ4_2D, read4_2d_ff, body).
#define IMG_READ4_2D(stem, body, idx, word)                                                  \
  IMG_READ4_ENTRY(stem##_##word, (f4 x, f4 y), (CoordQuad{x, y}), body, idx, false)          \
  IMG_READ4_ENTRY(stem##_##word##_transposed, (f4 x, f4 y), (CoordQuad{x, y}), body, idx, true)
// The same with a store body store<idx, transposed>(d, out, CoordQuad).
#define IMG_READ4_2D_STORE(stem, store, idx, word)                                               \
  IMG_READ4_STORE_ENTRY(stem##_##word, (f4 x, f4 y), (CoordQuad{x, y}), store, idx, false)      \
  IMG_READ4_STORE_ENTRY(stem##_##word##_transposed, (f4 x, f4 y), (CoordQuad{x, y}), store, idx, \
                        true)

}  // namespace IMG_NS
