#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test twice: once with
# warnings as errors, once under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --workflow --preset ci
cmake --workflow --preset asan
