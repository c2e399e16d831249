#!/usr/bin/env bash
# The instruction counts live in bench/; this keeps the old command working.
exec "$(dirname "$0")/../bench/icount.sh" "$@"
