#!/usr/bin/env bash
# Tests the generated manual pages: manpages.sh KAVREL_CLI PAGE.1.gz...
# Every page formats without a warning from groff and has a NAME line for
# whatis; kavrel-cli's page describes every command of `kavrel-cli --help`
# with each option of `kavrel-cli COMMAND --help` in that command's section.
set -uo pipefail
export LC_ALL=C MANWIDTH=200 MANROFFSEQ=''
cli=$1
shift
failures=0
fail() {
    echo "FAIL: $*"
    ((failures++))
}

for page in "$@"; do
    warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: groff says: $warnings"
    lexgrog "$page" | grep -q ': "[a-z-]* - .' || fail "$page: no whatis entry ($(lexgrog "$page"))"
    case $page in
    */kavrel-cli.1.gz) cli_page=$page ;;
    esac
done

if [ -z "${cli_page:-}" ]; then
    fail "no kavrel-cli page among: $*"
else
    text=$(man -l "$cli_page")
    commands=$("$cli" --help | sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p')
    [ -n "$commands" ] || fail "no commands in kavrel-cli --help"
    for command in $commands; do
        # The command's section: from its heading to the next heading.
        section=$(awk -v head="   kavrel-cli $command " '
            index($0, head) == 1 { on = 1; print; next }
            on && /^   [^ ]/ { exit }
            on { print }' <<<"$text")
        [ -n "$section" ] || { fail "no section for '$command'"; continue; }
        for option in $("$cli" "$command" --help | sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p'); do
            grep -qe "^ *$option\\b" <<<"$section" || fail "'$command' section lacks $option"
        done
        summary=$("$cli" "$command" --help | sed -n 3p)
        grep -qF "$summary" <<<"$section" || fail "'$command' section lacks its summary '$summary'"
    done
fi

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all pages checked"
