#!/usr/bin/env bash
# Builds the Debian package, checks it with the validators Debian uses, installs
# it on this machine, tries the installed programs and removes the package
# again. Any failure ends the run with an error. Uses sudo when not run as root.
#
#   ./scripts/package-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --package
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

step() { echo "== $*"; }

step "building the package"
rm -f build/package/kavrel_*.deb
cmake --workflow --preset package
debs=(build/package/kavrel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one kavrel_*.deb, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "$deb"
dpkg-deb --info "$deb"

step "validating the launcher, the AppStream data and the package"
desktop-file-validate app/org.kavrel.Kavrel.desktop
appstreamcli validate --no-net app/org.kavrel.Kavrel.metainfo.xml
# Errors and warnings both fail; informational tags are shown.
lintian --fail-on error,warning --display-info "$deb"

step "installing $deb"
if dpkg-query -W -f='${Status}' kavrel 2>/dev/null | grep -q "install ok installed"; then
    echo "kavrel is installed already; it is removed at the end" >&2
fi
remove() {
    step "removing the package"
    $SUDO apt-get remove -y kavrel
}
trap remove EXIT
$SUDO apt-get install -y "./$deb"

step "trying the installed programs"
# A private home, so that no configuration of this machine's user is read.
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
[ "$(command -v kavrel-cli)" = /usr/bin/kavrel-cli ]
kavrel-cli --help
kavrel-cli info tests/data/datafile/example/input.KVR
kavrel --version
kavrel --help
kavrel-link-peer --help
for page in kavrel kavrel-cli kavrel-link-peer; do
    [ -f /usr/share/man/man1/$page.1.gz ] || {
        echo "/usr/share/man/man1/$page.1.gz is not installed (does dpkg exclude /usr/share/man?)" >&2
        exit 1
    }
done
man -P cat kavrel-cli
man -P cat kavrel >/dev/null
bash -c 'source /usr/share/bash-completion/completions/kavrel-cli && complete -p kavrel-cli'
appstreamcli validate --no-net /usr/share/metainfo/org.kavrel.Kavrel.metainfo.xml
desktop-file-validate /usr/share/applications/org.kavrel.Kavrel.desktop
rm -rf "$home"

trap - EXIT
remove
if [ -e /usr/bin/kavrel-cli ] || [ -e /usr/share/man/man1/kavrel-cli.1.gz ]; then
    echo "the package left files behind" >&2
    exit 1
fi
step "package check passed: $deb"
