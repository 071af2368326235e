#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test twice: once with
# warnings as errors, once under AddressSanitizer and UBSan; then builds the
# Debian package, installs it, tries it and removes it (scripts/package-check.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --package
cmake --workflow --preset ci
cmake --workflow --preset asan
./scripts/package-check.sh
