#!/usr/bin/env python3
"""Runs the instruction audit on each fixture of this folder and checks that
it breaks exactly the rule the fixture names (or passes).

Fixture headers:
  # audit-build: SSE3|SSE41|AVX10   objects of that build
  # audit-library: <link flags>     link a shared library and audit it
  # audit-expect: <rule>|pass|helper
  # audit-also: other.s ...         more objects of the same build
"""

import argparse
import contextlib
import glob
import importlib.util
import io
import os
import re
import subprocess
import sys

RULE_RE = re.compile(r"^audit: rule (\S+) broken", re.M)


def headers(path):
    h = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"#\s*audit-(\w+):\s*(.*?)\s*$", line)
            if m:
                h[m.group(1)] = m.group(2)
    return h


def sh(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True)


def run_audit(audit, argv):
    """The audit's exit code, stdout and stderr, run in this process."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            rc = audit.main(argv)
        except SystemExit as e:
            rc = e.code if isinstance(e.code, int) else 2
            if not isinstance(e.code, int):
                err.write(str(e.code) + "\n")
    return rc, out.getvalue(), err.getvalue()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--audit", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--as", dest="assembler", default="as")
    ap.add_argument("--cc", default="cc")
    args = ap.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    os.makedirs(args.work, exist_ok=True)

    def assemble(src):
        obj = os.path.join(args.work, os.path.basename(src)[:-2] + ".o")
        p = sh([args.assembler, "--64", "-I", here, "-o", obj, src])
        if p.returncode != 0:
            raise RuntimeError("cannot assemble %s:\n%s" % (src, p.stderr))
        return obj

    spec = importlib.util.spec_from_file_location("audit", args.audit)
    audit = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(audit)

    failures = 0
    count = 0
    for src in sorted(glob.glob(os.path.join(here, "*.s"))):
        name = os.path.basename(src)
        h = headers(src)
        expect = h.get("expect")
        if expect == "helper":
            continue
        count += 1
        try:
            objs = [assemble(src)] + [assemble(os.path.join(here, o))
                                      for o in h.get("also", "").split()]
            if "library" in h:
                lib = os.path.join(args.work, name[:-2] + ".so")
                p = sh([args.cc, "-shared", "-o", lib] + objs + h["library"].split())
                if p.returncode != 0:
                    raise RuntimeError("cannot link %s:\n%s" % (name, p.stderr))
                cmd = ["--library", lib]
            else:
                cmd = ["--objects", h["build"]] + objs
        except (RuntimeError, KeyError) as e:
            print("FAIL %s: %s" % (name, e))
            failures += 1
            continue
        rc, out, err = run_audit(audit, cmd)
        broken = sorted(set(RULE_RE.findall(err)))
        if expect == "pass":
            ok = rc == 0 and not broken
        else:
            ok = rc == 1 and broken == [expect]
        print("%s %s: expected %s, audit exit %d, rules broken: %s"
              % ("ok  " if ok else "FAIL", name, expect, rc, broken or "none"))
        if not ok:
            failures += 1
            sys.stdout.write(out + err)
    print("%d fixtures, %d failed" % (count, failures))
    return 1 if failures or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
