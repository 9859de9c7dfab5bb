#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the demo and runs it in the assets folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --workflow --preset release
cd assets
exec ../build/release/event-loop
