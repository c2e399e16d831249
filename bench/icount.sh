#!/usr/bin/env bash
# Instructions a sample of the span reads (next to the four-sample reads at
# the same positions) and of the four-sample 3D reads, counted by callgrind:
# repeatable where timings on a shared machine are not. Counts include the
# driver's call loop (a few instructions a group or a row).
# Usage: bench/icount.sh BUILD_DIR [SSE3|SSE41|AVX10]... (default: all three)
set -euo pipefail
dir=${1:?usage: bench/icount.sh BUILD_DIR [build]...}
shift
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(SSE3 SSE41 AVX10)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for b in "${builds[@]}"; do
  valgrind --tool=callgrind --callgrind-out-file="$tmp/out.$b" \
    "$dir/bench/icount" --build "$b" >"$tmp/samples.$b" 2>"$tmp/log.$b" || { cat "$tmp/log.$b"; exit 1; }
  python3 - "$b" "$tmp" <<'PY'
import glob, re, sys
build, tmp = sys.argv[1], sys.argv[2]
samples = {}
for line in open(f"{tmp}/samples.{build}"):
    op, subject, n = line.rstrip("\n").split("|")
    samples[(op, subject)] = int(n)
counts = {}
for f in glob.glob(f"{tmp}/out.{build}.*"):
    text = open(f).read()
    m = re.search(r"^desc: Trigger: Client Request: (.*)$", text, re.M)
    s = re.search(r"^(?:summary|totals): (\d+)", text, re.M)
    if m and s:
        op, subject = m.group(1).split("|")
        counts[(op, subject)] = int(s.group(1))
print(f"{build}: instructions a sample (callgrind)")
print(f"{'':22} {'span':>8} {'read4':>8} {'ratio':>6}")
seen = []
for (op, subject) in samples:
    if op not in seen: seen.append(op)
for op in seen:
    row = []
    for subject in (build, build + " read4"):
        k = (op, subject)
        row.append(counts[k] / samples[k] if k in counts else None)
    a, b = row
    fa = f"{a:8.2f}" if a is not None else f"{'-':>8}"
    fb = f"{b:8.2f}" if b is not None else f"{'-':>8}"
    r = f"{b / a:6.2f}" if a and b else f"{'-':>6}"
    print(f"{op:22} {fa} {fb} {r}")
PY
done
