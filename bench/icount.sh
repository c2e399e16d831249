#!/usr/bin/env bash
# Instructions a sample of every row of the benchmarks' table of cases
# (bench/cases.h), counted by callgrind: repeatable where timings on a shared
# machine are not. Counts include the driver's loop, which the first row
# (a call of a function that does nothing through the single-sample loop)
# shows; a call is one sample, a group of four or eight, or a span row. The
# span reads stand next to the four-sample read at the same positions (and the
# general-step rows next to its gather path there).
# Usage: bench/icount.sh BUILD_DIR [SSE3|SSE41|AVX10]... (default: all three)
set -euo pipefail
dir=${1:?usage: bench/icount.sh BUILD_DIR [build]...}
shift
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(SSE3 SSE41 AVX10)
command -v valgrind >/dev/null || { echo "icount: valgrind is not installed (tools/setup.sh valgrind)" >&2; exit 1; }
[ -x "$dir/bench/icount" ] || { echo "icount: $dir/bench/icount is not built (valgrind/callgrind.h missing?)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for b in "${builds[@]}"; do
  valgrind --tool=callgrind --callgrind-out-file="$tmp/out.$b" \
    "$dir/bench/icount" --build "$b" >"$tmp/samples.$b" 2>"$tmp/log.$b" || { cat "$tmp/log.$b"; exit 1; }
  python3 - "$b" "$tmp" <<'PY'
import glob, re, sys
build, tmp = sys.argv[1], sys.argv[2]
rows, lanes, samples = [], {}, {}
for line in open(f"{tmp}/samples.{build}"):
    case, scene, subject, per_call, n = line.rstrip("\n").split("|")
    if (case, scene) not in lanes:
        rows.append((case, scene))
    lanes[(case, scene)] = int(per_call)
    samples[(case, scene, subject)] = int(n)
counts = {}
for f in glob.glob(f"{tmp}/out.{build}.*"):
    text = open(f).read()
    m = re.search(r"^desc: Trigger: Client Request: (.*)$", text, re.M)
    s = re.search(r"^(?:summary|totals): (\d+)", text, re.M)
    if m and s:
        counts[tuple(m.group(1).split("|"))] = int(s.group(1))
def per_sample(key):
    return counts[key] / samples[key] if key in counts and samples.get(key) else None
def cell(v, width=9):
    return f"{v:{width}.2f}" if v is not None else f"{'-':>{width}}"
print(f"{build}: instructions a sample (callgrind; a call: per sample x samples a call)")
print(f"{'':25} {'scene':13} {'a sample':>9} {'a call':>9} {'read4':>9} {'ratio':>6} {'gather':>9} {'ratio':>6}")
for case, scene in rows:
    mine = per_sample((case, scene, build)) or per_sample((case, scene, "scalar"))
    read4 = per_sample((case, scene, build + " read4"))
    n = lanes[(case, scene)]
    call = mine * n if mine is not None and "span" not in scene else None
    gather = per_sample((case, scene, build + " read4 gather"))
    ratio = f"{read4 / mine:6.2f}" if mine and read4 else f"{'':6}"
    gratio = f"{gather / mine:6.2f}" if mine and gather else f"{'':6}"
    print(f"{case:25} {scene:13} {cell(mine)} {cell(call)} {cell(read4) if read4 else ' ' * 9} {ratio}"
          f" {cell(gather) if gather else ' ' * 9} {gratio}".rstrip())
print("(read4: the four-sample read at a span's positions; gather: the same with each group's "
      "lanes in the order 1, 0, 3, 2, on its gather path; ratio: read4 or gather / span)")
PY
done
