#!/usr/bin/env bash
# Sets up a Debian 12 machine and runs every test: the plain build with
# warnings as errors, then the same tests under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
cmake --workflow --preset ci
cmake --workflow --preset asan
# The benchmark builds and runs briefly, so that it keeps working.
cmake --workflow --preset bench
build/bench/bench/frame-bench --benchmark_min_time=0.01
