#!/usr/bin/env python3
"""The simulated bound of a read's hot path, next to its measured figure.

For each case (default: the single-sample and the four-sample bilinear read
of the texel walk, AVX10), runs bench/icount on that case alone under gdb,
stops at the entry point it calls in the middle of a row and single-steps
the call to its return: the instructions that one call of the benchmark
executes, in the order it executes them (calls the entry makes included).
With the driver loop's instructions up to the next call, that straight-line
path goes to llvm-mca on the given processor model: the bound is its block
reciprocal throughput (what the ports allow, dependencies aside) a call and
a sample, and "simulated" its cycles with the calls run back to back
(-iterations), where the dependency chain of each call counts. The measured
figure is the case's median from img_bench (core cycles a sample, five
repetitions); the ratio is measured / bound.

Usage: bench/mca.py BUILD_DIR [--build AVX10] [--mcpu znver3]
                    [--iterations 200] [--show] [CASE]...
Needs gdb and llvm-mca (Debian: gdb, llvm); the measured column needs
img_bench (Google Benchmark).
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

DEFAULT_CASES = ["bilinear 2D u", "read4 lin contig u"]

# Runs inside gdb: trace one call of the entry named by IMG_SYMBOL after
# IMG_SKIP calls, writing one instruction a line to IMG_TRACE.
GDB_SCRIPT = r'''
import gdb, os
symbol, skip, out = os.environ["IMG_SYMBOL"], int(os.environ["IMG_SKIP"]), os.environ["IMG_TRACE"]
gdb.execute("set pagination off")
gdb.execute("set breakpoint pending on")
bp = gdb.Breakpoint("'%s'" % symbol)
bp.ignore_count = skip
gdb.execute("run", to_string=True)
frame = gdb.selected_frame()
arch = frame.architecture()
entry = int(frame.pc())
ret = int(gdb.parse_and_eval("*(unsigned long *)$rsp"))
bp.delete()
lines, entry_len, pc = [], 0, entry
while len(lines) < 20000:
    lines.append(arch.disassemble(pc)[0]["asm"])
    gdb.execute("stepi", to_string=True)
    pc = int(gdb.selected_frame().pc())
    if pc == ret and not entry_len:
        entry_len = len(lines)
    if pc == entry:
        break
with open(out, "w") as f:
    f.write("%d\n" % entry_len + "\n".join(lines) + "\n")
gdb.execute("kill", to_string=True)
'''


def trace(build_dir, build, case):
    """The instructions from one call of the case's entry point to the next
    (the entry's own first), and how many of them the entry runs."""
    icount = os.path.join(build_dir, "bench", "icount")
    sym = subprocess.run([icount, "--symbol", case, "--build", build], check=True,
                         capture_output=True, text=True).stdout.split()
    symbol, lanes, calls = sym[0], int(sym[1]), int(sym[2])
    # The middle of the third row: icount runs two warm-up rows first.
    skip = 2 * calls + calls // 2
    with tempfile.TemporaryDirectory() as tmp:
        script, out = os.path.join(tmp, "trace.py"), os.path.join(tmp, "trace.txt")
        with open(script, "w") as f:
            f.write(GDB_SCRIPT)
        env = dict(os.environ, IMG_SYMBOL=symbol, IMG_SKIP=str(skip), IMG_TRACE=out)
        r = subprocess.run(["gdb", "-q", "-batch", "-nx", "-x", script, "--args", icount,
                            "--case", case, "--build", build, "--rows", "3"],
                           capture_output=True, text=True, env=env)
        if not os.path.exists(out):
            sys.exit(f"mca: tracing {case} failed:\n{r.stdout}{r.stderr}")
        with open(out) as f:
            entry_len = int(f.readline())
            lines = [l.rstrip("\n") for l in f if l.strip()]
    return symbol, lanes, entry_len, lines


def for_mca(lines):
    """gdb's AT&T text as llvm-mc reads it: no comments or symbol notes,
    branch and call targets replaced by one label."""
    out = []
    for l in lines:
        l = re.sub(r"\s*#.*$", "", l)
        l = re.sub(r"\s*<[^>]*>", "", l)
        l = re.sub(r"^(bnd |notrack )", "", l.strip())
        m = re.match(r"^(j[a-z]+|call[a-z]*)\s+(0x[0-9a-f]+)$", l)
        if m:
            l = f"{m.group(1)} .Ltarget"
        out.append(l)
    return out


def mca(asm, mcpu, iterations):
    text = "\n".join(asm) + "\n.Ltarget:\n"
    r = subprocess.run(["llvm-mca", f"-mcpu={mcpu}", f"-iterations={iterations}",
                        "-instruction-info=false", "-resource-pressure=false"],
                       input=text, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"mca: llvm-mca failed:\n{r.stderr}")
    total = int(re.search(r"Total Cycles:\s+(\d+)", r.stdout).group(1))
    rthru = float(re.search(r"Block RThroughput:\s+([\d.]+)", r.stdout).group(1))
    return total / iterations, rthru


def measured(build_dir, build, cases):
    """Median core cycles a sample of each case from img_bench, one run."""
    bench = os.path.join(build_dir, "bench", "img_bench")
    if not os.access(bench, os.X_OK):
        return {}
    names = "|".join(re.escape(c.replace(" ", "_")) for c in cases)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "bench.json")
        subprocess.run([bench, f"--benchmark_filter=^({names})/[^/]*/{build}$",
                        f"--benchmark_out={out}", "--benchmark_out_format=json"],
                       check=True, capture_output=True, text=True)
        with open(out) as f:
            data = json.load(f)
    figures = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            figures[b["run_name"].split("/")[0].replace("_", " ")] = b["cyc/sample"]
    return figures


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("build_dir")
    p.add_argument("cases", nargs="*", default=DEFAULT_CASES)
    p.add_argument("--build", default="AVX10")
    p.add_argument("--mcpu", default="znver3")
    p.add_argument("--iterations", type=int, default=200)
    p.add_argument("--show", action="store_true", help="print each traced path")
    a = p.parse_args()
    for tool in ("gdb", "llvm-mca"):
        if not shutil.which(tool):
            sys.exit(f"mca: {tool} is not installed (tools/setup.sh gdb llvm)")
    got = measured(a.build_dir, a.build, a.cases)
    print(f"{a.build}: the traced hot path under llvm-mca -mcpu={a.mcpu} "
          f"-iterations={a.iterations}, against the measured median (img_bench, core cycles)")
    print(f"{'':20} {'instr':>11} {'bound/call':>10} {'/sample':>8} {'simulated':>9} "
          f"{'measured':>8} {'ratio':>6} {'/sim':>6}")
    for case in a.cases:
        symbol, lanes, entry_len, lines = trace(a.build_dir, a.build, case)
        asm = for_mca(lines)
        simulated, rthru = mca(asm, a.mcpu, a.iterations)
        bound, sim = rthru / lanes, simulated / lanes
        m = got.get(case)
        dash = f"{'-':>6}"
        mtext = f"{m:8.1f}" if m is not None else f"{'-':>8}"
        rtext = f"{m / bound:5.2f}x" if m is not None else dash
        stext = f"{m / sim:5.2f}x" if m is not None else dash
        instr = f"{entry_len} + {len(asm) - entry_len}"
        print(f"{case:20} {instr:>11} {rthru:10.1f} {bound:8.2f} {sim:9.2f} {mtext} {rtext} {stext}")
        if a.show:
            print(f"  {symbol}:")
            for l in asm:
                print(f"    {l}")
    print("(instr: instructions of one call, entry + driver loop, from the middle of the walk's "
          "third row; bound: llvm-mca's block reciprocal throughput of them (the ports' bound, "
          "dependencies aside), a call and a sample; simulated: llvm-mca's cycles a sample with "
          "the calls run back to back; measured: img_bench's median core cycles a sample; "
          "ratio: measured / bound; /sim: measured / simulated)")


if __name__ == "__main__":
    main()
