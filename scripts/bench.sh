#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the frame benchmark and runs it.
# Extra arguments go to Google Benchmark (e.g. --benchmark_filter=floor).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
cmake --workflow --preset bench
exec build/bench/bench/frame-bench "$@"
