#!/usr/bin/env python3
"""Instruction and symbol audit of the library, run after every link.

Checks, per build, the object files of that build (objdump -dr, nm) and, for
the linked shared library, its dynamic symbols and dependencies (nm -D,
readelf -d). Exits 1 and names every broken rule when any check fails.

  audit.py [--library libsnorm16img.so] --objects SSE3 a.o b.o ... \
           --objects SSE41 ... --objects AVX10 ... [--allow-external PREFIX]

--allow-external admits calls and imports of the functions whose names begin
with PREFIX (the coverage callbacks of the fuzzing copy of the library).

Rules (the names appear in every message):
  sse3-build-sse2-only        SSE3 objects: SSE and SSE2 only, no VEX
  sse41-build-sse41-only      SSE41 objects: up to SSE4.1 (SSE3, SSSE3
                              allowed), legacy encoding, no SSE4.2, popcnt
  avx10-build-avx-only        AVX10 objects: nothing beyond first-generation
                              AVX (no SSE4.2 forms, popcnt, BMI, MMX ...)
  avx10-no-legacy-sse         AVX10 objects: every vector instruction VEX
  avx10-no-256bit-integer     AVX10 objects: no vp* instruction on ymm
  avx10-256bit-float-set      AVX10 objects: on ymm only add, subtract,
                              multiply, moves and broadcast loads, xor,
                              shuffles, permutes, and insertion and
                              extraction of 128-bit halves (no 256-bit
                              conversion, minimum, maximum, compare ...)
  avx10-no-avx2               AVX10 objects: no AVX2 instruction
  avx10-no-fma                AVX10 objects: no fused multiply-add
  avx10-no-f16c               AVX10 objects: no half-float conversion
  avx10-read4-keeps-upper     AVX10 objects: no vzeroupper in a four-sample
                              read (entry or an out-of-line path): the upper
                              halves of ymm0 and ymm1 are its result
  avx10-wide-linear-clears-upper
                              AVX10 objects: every return of a bilinear
                              2D-array read or a trilinear 3D read follows
                              vzeroupper, with no branch or ymm operand
                              between them (their 256-bit steps leave no
                              upper state to the caller)
  avx10-wide-entries-clear-upper
                              AVX10 objects: the same for every return of an
                              eight-sample read, a span read and an
                              eight-texel write (256-bit arguments or steps)
  avx10-single-sample-no-vzeroupper
                              AVX10 objects: no vzeroupper in any other
                              single-sample read (128-bit registers only)
  no-evex                     no EVEX encoding, zmm, mask or xmm16+ registers
  no-mxcsr                    no build reads or writes MXCSR
  calls-stay-in-build         calls and jumps reach only the build's own code
                              or ALLOWED_EXTERNAL_CALLS
  weak-symbols-in-build-namespace
                              every weak or unique symbol of a build lies in
                              that build's namespace
  exports-only-six-tables     the library exports the six tables, no more
  needs-only-libc             the library needs libc.so.6 at most
  imports-allowed-only        the library imports ALLOWED_EXTERNAL_CALLS
                              (and the start-up files' weak references) only
"""

import argparse
import os
import re
import subprocess
import sys

# Functions outside the library that build code may call.
ALLOWED_EXTERNAL_CALLS = frozenset({
    "abort",
    "write",
})

# The platform's memory fills, linked into the library once for all builds:
# build code may call them, but the library must not import them.
PLATFORM_FILLS = frozenset({
    "clear_bytes",
    "fill_pattern4",
})

# Weak references that the start-up objects of every shared library carry.
STARTUP_WEAK_IMPORTS = frozenset({
    "__cxa_finalize",
    "__gmon_start__",
    "_ITM_deregisterTMCloneTable",
    "_ITM_registerTMCloneTable",
})

EXPORTED_TABLES = frozenset(
    "__FunctionTable%s_%s" % (layout, build)
    for layout in ("", "Transposed")
    for build in ("SSE3", "SSE41", "AVX10"))

ALLOWED_NEEDED = frozenset({"libc.so.6"})

BUILDS = ("SSE3", "SSE41", "AVX10")
# Mangled form of each build's namespace (isa_sse3, isa_sse41, isa_avx10).
NAMESPACE_TOKEN = {"SSE3": "8isa_sse3", "SSE41": "9isa_sse41", "AVX10": "9isa_avx10"}

# ---- instruction sets -------------------------------------------------------

SSE3_SET = {
    "addsubps", "addsubpd", "haddps", "haddpd", "hsubps", "hsubpd", "lddqu",
    "movddup", "movshdup", "movsldup", "monitor", "mwait", "fisttp", "fisttps",
    "fisttpl", "fisttpll",
}
SSSE3_SET = {
    "pabsb", "pabsw", "pabsd", "palignr", "phaddw", "phaddd", "phaddsw", "phsubw",
    "phsubd", "phsubsw", "pmaddubsw", "pmulhrsw", "pshufb", "psignb", "psignw",
    "psignd",
}
SSE41_SET = {
    "blendps", "blendpd", "blendvps", "blendvpd", "pblendvb", "pblendw", "dpps",
    "dppd", "extractps", "insertps", "movntdqa", "mpsadbw", "packusdw", "pcmpeqq",
    "pextrb", "pextrd", "pextrq", "phminposuw", "pinsrb", "pinsrd", "pinsrq",
    "pmaxsb", "pmaxsd", "pmaxud", "pmaxuw", "pminsb", "pminsd", "pminud", "pminuw",
    "pmovsxbw", "pmovsxbd", "pmovsxbq", "pmovsxwd", "pmovsxwq", "pmovsxdq",
    "pmovzxbw", "pmovzxbd", "pmovzxbq", "pmovzxwd", "pmovzxwq", "pmovzxdq",
    "pmuldq", "pmulld", "ptest", "roundps", "roundpd", "roundss", "roundsd",
}
SSE42_SET = {"pcmpestri", "pcmpestrm", "pcmpistri", "pcmpistrm", "pcmpgtq", "crc32"}
# Extensions that no build may use; size suffixes (popcntl, crc32b) are
# stripped before the look-up.
OTHER_EXT = {
    "popcnt": "POPCNT", "lzcnt": "LZCNT", "tzcnt": "BMI", "andn": "BMI",
    "bextr": "BMI", "blsi": "BMI", "blsmsk": "BMI", "blsr": "BMI", "bzhi": "BMI2",
    "mulx": "BMI2", "pdep": "BMI2", "pext": "BMI2", "rorx": "BMI2", "sarx": "BMI2",
    "shlx": "BMI2", "shrx": "BMI2", "adcx": "ADX", "adox": "ADX", "movbe": "MOVBE",
    "aesenc": "AES", "aesenclast": "AES", "aesdec": "AES", "aesdeclast": "AES",
    "aesimc": "AES", "aeskeygenassist": "AES", "pclmulqdq": "PCLMUL",
    "sha1rnds4": "SHA", "sha1nexte": "SHA", "sha1msg1": "SHA", "sha1msg2": "SHA",
    "sha256rnds2": "SHA", "sha256msg1": "SHA", "sha256msg2": "SHA",
    "rdrand": "RDRAND", "rdseed": "RDSEED", "cpuid": "processor test",
    "xgetbv": "processor test",
}
MXCSR_SET = {"ldmxcsr", "stmxcsr", "vldmxcsr", "vstmxcsr", "fxsave", "fxrstor",
             "fxsave64", "fxrstor64", "xsave", "xrstor", "xsave64", "xrstor64"}

AVX2_SET = {
    "vpbroadcastb", "vpbroadcastw", "vpbroadcastd", "vpbroadcastq", "vbroadcasti128",
    "vperm2i128", "vinserti128", "vextracti128", "vpermd", "vpermq", "vpermps",
    "vpermpd", "vpmaskmovd", "vpmaskmovq", "vpsllvd", "vpsllvq", "vpsrlvd", "vpsrlvq",
    "vpsravd", "vgatherdps", "vgatherdpd", "vgatherqps", "vgatherqpd", "vpgatherdd",
    "vpgatherdq", "vpgatherqd", "vpgatherqq", "vpblendd",
}
# vp* mnemonics that are AVX float operations on ymm.
YMM_VP_FLOAT = {"vpermilps", "vpermilpd", "vperm2f128"}
# Everything the AVX10 build may do on ymm: float add, subtract and
# multiply, moves and broadcast loads, xor, shuffles, permutes, and the
# insertion and extraction of 128-bit halves.
YMM_ALLOWED = {
    "vaddps", "vsubps", "vmulps", "vxorps",
    "vmovaps", "vmovups", "vmovdqa", "vmovdqu", "vbroadcastss", "vbroadcastf128",
    "vshufps", "vunpcklps", "vunpckhps", "vmovsldup", "vmovshdup",
    "vpermilps", "vperm2f128", "vinsertf128", "vextractf128",
}
F16C_SET = {"vcvtph2ps", "vcvtps2ph"}
FMA_RE = re.compile(r"^vf(n)?m(add|sub)")
# The four-sample reads (and the out-of-line paths they end in, named alike,
# and any part the compiler splits off them).
FOUR_SAMPLE_RE = re.compile(r"^__read4_\w+_AVX10(\.\w+)*$")
# The single-sample reads (and any part the compiler splits off them), and
# among them the bilinear 2D-array and trilinear 3D reads, which work on
# 256-bit registers.
SINGLE_SAMPLE_RE = re.compile(r"^__read_(1d|2d|3d)(_arr)?_[fiu][fi]_\w+_AVX10(\.\w+)*$")
WIDE_LINEAR_RE = re.compile(
    r"^__read_(2d_arr|3d)_ff_(un)?normalized_linear_\w+_AVX10(\.\w+)*$")
# The other entry points that take 256-bit arguments or work on 256-bit
# registers and must return with the upper halves cleared (the four-sample
# reads return theirs live).
WIDE_ENTRY_RE = re.compile(
    r"^__(read8_2d_ff|read_array_2d_ff|write8_2d_fi)_\w+_AVX10(\.\w+)*$")

INSN_PREFIXES = {"rep", "repz", "repnz", "repe", "repne", "lock", "notrack", "bnd",
                 "data16", "addr32", "cs", "ds", "es", "ss", "fs", "gs", "{vex}",
                 "{vex3}", "{evex}", "rex", "rex.w", "xacquire", "xrelease"}
LEGACY_PREFIX_BYTES = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3}

VEC_RE = re.compile(r"%([xyz])mm(\d+)")
MASK_RE = re.compile(r"%k[0-7]\b")
MMX_RE = re.compile(r"%mm\d\b")


class Insn:
    __slots__ = ("obj", "func", "addr", "raw", "mnemonic", "operands", "text")

    def __init__(self, obj, func, addr, raw, mnemonic, operands, text):
        self.obj, self.func, self.addr = obj, func, addr
        self.raw, self.mnemonic, self.operands, self.text = raw, mnemonic, operands, text

    def encoding(self):
        """'vex', 'evex' or 'legacy', from the first opcode byte."""
        for b in self.raw:
            if b in LEGACY_PREFIX_BYTES:
                continue
            if b in (0xC4, 0xC5):
                return "vex"
            if b == 0x62:
                return "evex"
            return "legacy"
        return "legacy"

    def where(self):
        return "%s: %s+0x%x: %s %s" % (os.path.basename(self.obj), self.func, self.addr,
                                       self.mnemonic, self.operands)


class Findings:
    def __init__(self):
        self.by_rule = {}

    def add(self, rule, message):
        self.by_rule.setdefault(rule, []).append(message)

    def report(self, out, limit=25):
        for rule in sorted(self.by_rule):
            msgs = self.by_rule[rule]
            out.write("audit: rule %s broken (%d finding%s):\n"
                      % (rule, len(msgs), "" if len(msgs) == 1 else "s"))
            for m in msgs[:limit]:
                out.write("audit:   %s\n" % m)
            if len(msgs) > limit:
                out.write("audit:   ... and %d more\n" % (len(msgs) - limit))

    def __bool__(self):
        return bool(self.by_rule)


def run(tool, args):
    try:
        p = subprocess.run([tool] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           universal_newlines=True)
    except OSError as e:
        sys.exit("audit: cannot run %s: %s" % (tool, e))
    if p.returncode != 0:
        sys.exit("audit: %s %s failed:\n%s" % (tool, " ".join(args), p.stderr))
    return p.stdout


def base_mnemonic(m, table):
    """m, or m without a size suffix when only that form is in table."""
    if m in table:
        return m
    if len(m) > 1 and m[-1] in "bwlq" and m[:-1] in table:
        return m[:-1]
    return None


# ---- disassembly ------------------------------------------------------------

FILE_RE = re.compile(r"^(\S.*):\s+file format ")
FUNC_RE = re.compile(r"^[0-9a-f]+ <(.+)>:$")
INSN_RE = re.compile(r"^\s*([0-9a-f]+):\t([0-9a-f ]+)\t(.*)$")
RELOC_RE = re.compile(r"^\s*[0-9a-f]+: (R_X86_64_\w+)\s+(\S+)")
ADDEND_RE = re.compile(r"[+-]0x[0-9a-f]+$")


def disassemble(objdump, objects):
    """Yields (insn, reloc) pairs: reloc is None or (type, symbol) for the
    relocation that follows the instruction."""
    text = run(objdump, ["-dr", "--insn-width=16"] + list(objects))
    obj = func = None
    last = None
    for line in text.splitlines():
        m = FILE_RE.match(line)
        if m:
            obj, func, last = m.group(1), None, None
            continue
        m = FUNC_RE.match(line)
        if m:
            func, last = m.group(1), None
            continue
        m = RELOC_RE.match(line)
        if m:
            if last is not None:
                sym = m.group(2)
                while ADDEND_RE.search(sym):
                    sym = ADDEND_RE.sub("", sym)
                yield last, (m.group(1), sym)
            continue
        m = INSN_RE.match(line)
        if not m:
            continue
        raw = bytes(int(b, 16) for b in m.group(2).split())
        asm = m.group(3).split("#")[0].strip()
        words = asm.split()
        while words and words[0] in INSN_PREFIXES:
            words = words[1:]
        if not words:
            last = None
            continue
        mnemonic = words[0]
        operands = " ".join(words[1:])
        if "<" in operands:
            operands = operands[:operands.index("<")].strip()
        last = Insn(obj, func or "?", int(m.group(1), 16), raw, mnemonic, operands, asm)
        yield last, None


def vector_regs(insn):
    return VEC_RE.findall(insn.operands)


def check_instruction(build, insn, f):
    m = insn.mnemonic
    ops = insn.operands
    regs = vector_regs(insn)
    enc = insn.encoding()
    where = insn.where()

    # Every build.
    if (enc == "evex" or MASK_RE.search(ops) or "{" in ops
            or any(k == "z" or int(n) >= 16 for k, n in regs)):
        f.add("no-evex", "%s: %s (AVX-512 encoding or register)" % (build, where))
    if m in MXCSR_SET:
        f.add("no-mxcsr", "%s: %s (the library never touches MXCSR)" % (build, where))
    other = base_mnemonic(m, OTHER_EXT)
    if other is None and m.startswith("v"):
        other = base_mnemonic(m[1:], OTHER_EXT)

    # The SSE builds: the first extension beyond the build's own that m uses.
    if build in ("SSE3", "SSE41"):
        rule = "sse3-build-sse2-only" if build == "SSE3" else "sse41-build-sse41-only"
        beyond = [(enc == "vex", "VEX encoding")]
        if build == "SSE3":
            beyond += [(m in SSE3_SET, "SSE3"), (m in SSSE3_SET, "SSSE3"),
                       (m in SSE41_SET or (m == "pextrw" and "(" in ops.split(",")[-1]), "SSE4.1")]
        beyond += [(base_mnemonic(m, SSE42_SET), "SSE4.2"),
                   (other, other and OTHER_EXT[other]),
                   (MMX_RE.search(ops), "MMX")]
        for hit, ext in beyond:
            if hit:
                f.add(rule, "%s: %s (%s)" % (build, where, ext))
                break
        return

    # AVX10
    if regs and enc == "legacy":
        f.add("avx10-no-legacy-sse", "AVX10: %s (legacy SSE encoding)" % where)
    plain = m[1:] if m.startswith("v") else m
    if base_mnemonic(plain, SSE42_SET):
        f.add("avx10-build-avx-only", "AVX10: %s (SSE4.2)" % where)
    elif other:
        f.add("avx10-build-avx-only", "AVX10: %s (%s)" % (where, OTHER_EXT[other]))
    elif MMX_RE.search(ops):
        f.add("avx10-build-avx-only", "AVX10: %s (MMX)" % where)
    ymm = any(k == "y" for k, _ in regs)
    if m.startswith("vp") and ymm and m not in YMM_VP_FLOAT:
        f.add("avx10-no-256bit-integer", "AVX10: %s (256-bit integer operation)" % where)
    elif ymm and m not in YMM_ALLOWED and m not in AVX2_SET:
        f.add("avx10-256bit-float-set", "AVX10: %s (not a 256-bit operation of the build)" % where)
    avx2 = m in AVX2_SET
    if m in ("vbroadcastss", "vbroadcastsd") and ops.startswith("%xmm"):
        avx2 = True  # broadcast from a register
    if m == "vmovntdqa" and ymm:
        avx2 = True
    if avx2:
        f.add("avx10-no-avx2", "AVX10: %s (AVX2)" % where)
    if FMA_RE.match(m):
        f.add("avx10-no-fma", "AVX10: %s (fused multiply-add)" % where)
    if m in F16C_SET:
        f.add("avx10-no-f16c", "AVX10: %s (F16C)" % where)
    if m == "vzeroupper" and FOUR_SAMPLE_RE.match(insn.func):
        f.add("avx10-read4-keeps-upper",
              "AVX10: %s (a four-sample read returns live upper halves)" % where)
    if (m == "vzeroupper" and SINGLE_SAMPLE_RE.match(insn.func)
            and not WIDE_LINEAR_RE.match(insn.func)):
        f.add("avx10-single-sample-no-vzeroupper",
              "AVX10: %s (a 128-bit single-sample read)" % where)


def check_return(build, insn, cleared, f):
    """Rules on how a function returns. cleared: the straight-line code
    before insn in its function holds a vzeroupper, and no branch or ymm
    operand follows it. Returns the new state."""
    if build != "AVX10":
        return False
    if WIDE_LINEAR_RE.match(insn.func):
        rule = "avx10-wide-linear-clears-upper"
    elif WIDE_ENTRY_RE.match(insn.func):
        rule = "avx10-wide-entries-clear-upper"
    else:
        return False
    m = insn.mnemonic
    if m == "vzeroupper":
        return True
    if m.startswith("ret"):
        if not cleared:
            f.add(rule, "AVX10: %s (return without vzeroupper before it)" % insn.where())
        return False
    if is_branch(m) or any(k == "y" for k, _ in vector_regs(insn)):
        return False
    return cleared


def is_branch(m):
    return m.startswith("j") or m.startswith("call") or m.startswith("loop")


# ---- symbols ----------------------------------------------------------------

def object_symbols(nm, objects):
    """Per object: (defined names, weak or unique defined names, undefined
    names), from one nm run over all objects."""
    result = {o: (set(), set(), set()) for o in objects}
    listing = run(nm, ["--no-sort", "-A"] + list(objects))
    for line in listing.splitlines():
        # -A prefixes every line with "object:".
        head, sep, rest = line.partition(":")
        obj = head if head in result else next(
            (o for o in objects if line.startswith(o + ":")), None)
        if not sep or obj is None:
            continue
        rest = line[len(obj) + 1:]
        current = result[obj]
        parts = rest.split()
        if len(parts) == 2:
            kind, name = parts
            if kind in ("U", "w", "v"):
                current[2].add(name)
            continue
        if len(parts) < 3:
            continue
        kind, name = parts[1], parts[2]
        current[0].add(name)
        if kind in ("W", "V", "u"):
            current[1].add(name)
    return result


def audit_build(build, objects, tools, f):
    if not objects:
        return 0
    syms = object_symbols(tools.nm, objects)
    build_defined = set()
    for o in objects:
        build_defined |= syms[o][0]
    for o in objects:
        token = NAMESPACE_TOKEN[build]
        for name in sorted(syms[o][1]):
            if token not in name:
                f.add("weak-symbols-in-build-namespace",
                      "%s: %s: weak symbol %s is outside namespace %s (the linker may "
                      "share it with another build)"
                      % (build, os.path.basename(o), name, token[1:]))
    count = 0
    prev = None
    cleared = False
    for insn, reloc in disassemble(tools.objdump, objects):
        if reloc is None:
            count += 1
            check_instruction(build, insn, f)
            if prev is None or (prev.obj, prev.func) != (insn.obj, insn.func):
                cleared = False
            cleared = check_return(build, insn, cleared, f)
            prev = insn
            continue
        if not is_branch(insn.mnemonic):
            continue
        sym = reloc[1]
        own = syms.get(insn.obj)
        if sym.startswith(".") or (own and sym in own[0] and sym not in own[2]):
            continue  # a section or symbol of the same object
        if sym in build_defined or sym in ALLOWED_EXTERNAL_CALLS or sym in PLATFORM_FILLS:
            continue
        if sym.startswith(tuple(tools.allow_external)):
            continue
        f.add("calls-stay-in-build",
              "%s: %s: reaches %s, which is outside the build and not in "
              "ALLOWED_EXTERNAL_CALLS" % (build, insn.where(), sym))
    return count


def audit_library(path, tools, f):
    exported = set()
    for line in run(tools.nm, ["-D", "--defined-only", path]).splitlines():
        parts = line.split()
        if len(parts) >= 3:
            exported.add(parts[2].split("@")[0])
    extra = sorted(exported - EXPORTED_TABLES)
    missing = sorted(EXPORTED_TABLES - exported)
    for name in extra:
        f.add("exports-only-six-tables", "%s exports %s" % (os.path.basename(path), name))
    for name in missing:
        f.add("exports-only-six-tables", "%s does not export %s" % (os.path.basename(path), name))

    for line in run(tools.nm, ["-D", "--undefined-only", path]).splitlines():
        parts = line.split()
        if len(parts) >= 2:
            name = parts[-1].split("@")[0]
            if name.startswith(tuple(tools.allow_external)):
                continue
            if name not in ALLOWED_EXTERNAL_CALLS and name not in STARTUP_WEAK_IMPORTS:
                f.add("imports-allowed-only", "%s imports %s (not in ALLOWED_EXTERNAL_CALLS)"
                      % (os.path.basename(path), name))

    needed_re = re.compile(r"\(NEEDED\).*\[(.*)\]")
    for line in run(tools.readelf, ["-d", "-W", path]).splitlines():
        m = needed_re.search(line)
        if m and m.group(1) not in ALLOWED_NEEDED:
            f.add("needs-only-libc", "%s needs %s" % (os.path.basename(path), m.group(1)))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--library", help="the linked shared library")
    ap.add_argument("--objects", nargs="+", action="append", default=[],
                    metavar="BUILD OBJECTS",
                    help='a build name, then its object files (separate arguments or '
                         'one ";"-separated list)')
    ap.add_argument("--objdump", default=os.environ.get("OBJDUMP", "objdump"))
    ap.add_argument("--nm", default=os.environ.get("NM", "nm"))
    ap.add_argument("--readelf", default=os.environ.get("READELF", "readelf"))
    ap.add_argument("--allow-external", action="append", default=[], metavar="PREFIX",
                    help="also admit calls and imports of functions named PREFIX...")
    ap.add_argument("--quiet", action="store_true", help="print nothing on success")
    tools = ap.parse_args(argv)

    f = Findings()
    total_objects = total_insns = 0
    for group in tools.objects:
        build = group[0]
        if build not in BUILDS:
            sys.exit("audit: unknown build %r (expected one of %s)" % (build, ", ".join(BUILDS)))
        objects = [o for arg in group[1:] for o in arg.split(";") if o]
        for o in objects:
            if not os.path.isfile(o):
                sys.exit("audit: %s: no such object file" % o)
        total_objects += len(objects)
        total_insns += audit_build(build, objects, tools, f)
    if tools.library:
        if not os.path.isfile(tools.library):
            sys.exit("audit: %s: no such library" % tools.library)
        audit_library(tools.library, tools, f)

    if f:
        f.report(sys.stderr)
        sys.stderr.write("audit: FAILED\n")
        return 1
    if not tools.quiet:
        print("audit: ok (%d objects, %d instructions%s)"
              % (total_objects, total_insns, ", library" if tools.library else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
