#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need,
# only those that are missing. Uses sudo when not run as root.
# --fuzz adds clang and its sanitizer and libFuzzer runtimes (preset "fuzz").
# --package adds the tools that build and check the Debian package
# (scripts/package-check.sh).
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config
          qt6-base-dev qt6-serialport-dev qt6-svg-dev libqt6test6 qt6-qpa-plugins
          libbenchmark-dev fonts-dejavu-core help2man
          python3) # the command link's reference peer, run by its test
for option in "$@"; do
  case $option in
  --fuzz) packages+=(clang libclang-rt-14-dev) ;;
  --package) packages+=(file lintian desktop-file-utils appstream man-db) ;;
  *) echo "install-deps.sh: unknown option '$option'" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
