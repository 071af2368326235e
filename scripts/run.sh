#!/usr/bin/env bash
# Sets up what is missing, builds the program and starts it on the simulated
# servo controller line, so that it can be tried without a robot attached.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target kavrel
exec ./build/release/app/kavrel --simulated-line "$@"
