#!/usr/bin/env bash
# Tests the bash completion of kavrel-cli: completion.sh COMPLETION_FILE.
# Each case gives the words of a command line, the last being the word under
# the cursor, and the completions expected (sorted, one blank between them).
set -uo pipefail
export LC_ALL=C
source "$1" || exit 1
cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
touch walk.KVR wave.kvr robot.CFG small.cfg notes.txt table.csv
mkdir moves

failures=0

# expect "EXPECTED" WORD... : completes the last WORD of the line WORD...
expect() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kavrel_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '$*': expected '$expected', got '$got'"
        ((failures++))
    fi
}

# includes "EXPECTED" WORD...: the completions hold every word of EXPECTED.
includes() {
    local expected=$1 word
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kavrel_cli
    for word in $expected; do
        if ! printf '%s\n' "${COMPREPLY[@]}" | grep -qxF -- "$word"; then
            echo "FAIL: '$*': '$word' missing from '${COMPREPLY[*]}'"
            ((failures++))
        fi
    done
}

# Commands, and the help command's argument.
includes "autotime csv export help info play" kavrel-cli ""
expect "autotime" kavrel-cli au
expect "--help" kavrel-cli --
expect "export" kavrel-cli help e
expect "" kavrel-cli help info ""

# Each command's own options, whatever stands before the cursor.
expect "--baud --config --help --level --port" kavrel-cli play --
expect "--baud --config --help --level --mode" kavrel-cli autotime walk.KVR --
expect "--config --help" kavrel-cli export walk.KVR out --
expect "--baud" kavrel-cli info --b

# Option values: ranges, alternatives, ports, configuration files, and the
# value after "=" (a word of its own for bash).
expect "1 2 3 4 5" kavrel-cli autotime --level ""
expect "advanced" kavrel-cli autotime --mode a
expect "2400 9600" kavrel-cli info --baud ""
expect "9600" kavrel-cli play --baud = 9
expect "2400 9600" kavrel-cli play --baud =
expect "moves robot.CFG small.cfg" kavrel-cli info --config ""
expect "robot.CFG" kavrel-cli info --config=x.cfg --config r
devices=$(ls -d /dev/ttyUSB* /dev/ttyACM* /dev/ttyS* /dev/serial/by-id/* 2>/dev/null)
expect "$(printf '%s\n' 0 1 2 3 4 sim $devices | sort | paste -sd' ')" kavrel-cli play walk.KVR --port ""
expect "sim" kavrel-cli play --port s
expect "$(ls -d /dev/ttyS* 2>/dev/null | sort | paste -sd' ')" kavrel-cli play --port /dev/ttyS

# File arguments: the place in the usage line decides; option values are not
# file names, and after "--" a word starting with '-' is a file name.
expect "moves walk.KVR wave.kvr" kavrel-cli info ""
expect "moves walk.KVR wave.kvr" kavrel-cli play --port sim --level 3 ""
expect "moves walk.KVR wave.kvr" kavrel-cli autotime walk.KVR ""
expect "moves notes.txt robot.CFG small.cfg table.csv walk.KVR wave.kvr" kavrel-cli export walk.KVR ""
# A command with two forms: the files given choose the form.
expect "moves table.csv walk.KVR wave.kvr" kavrel-cli csv ""
expect "moves table.csv" kavrel-cli csv walk.KVR ""
expect "moves walk.KVR wave.kvr" kavrel-cli csv table.csv ""
expect "moves table.csv walk.KVR wave.kvr" kavrel-cli csv notes.txt ""
expect "" kavrel-cli csv walk.KVR table.csv ""
expect "" kavrel-cli info walk.KVR ""
expect "" kavrel-cli frobnicate ""
touch -- -odd.KVR
expect "-odd.KVR" kavrel-cli info -- -o

if ((failures)); then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
