#!/usr/bin/env bash
# Writes what kavrel-cli's manual page and shell completion take from the
# program's own help texts (`kavrel-cli --help` and `kavrel-cli COMMAND
# --help`), so that both follow the command table in cli/ with nothing copied
# by hand:
#
#   cli-reference.sh KAVREL_CLI man OUT.h2m
#       help2man include file: a SYNOPSIS line per command and a COMMANDS
#       section with each command's help.
#   cli-reference.sh KAVREL_CLI completion LOGIC.bash OUT
#       the completion: tables of the commands, their file arguments, options
#       and option values, followed by LOGIC.bash.
set -euo pipefail

cli=$1
what=$2

fail() { echo "cli-reference.sh: $*" >&2; exit 1; }

# The names in the command list of `kavrel-cli --help`.
mapfile -t names < <("$cli" --help | sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p')
[ ${#names[@]} -gt 0 ] || fail "no commands in '$cli --help'"

# Reads `kavrel-cli NAME --help` into: usage (after "Usage: "), arguments (the
# file arguments), paragraphs (blank-line separated, the summary first) and the
# parallel arrays opt_names, opt_values (placeholder or empty), opt_helps.
read_command() {
    local name=$1 line in_options=0 paragraph=""
    usage="" arguments="" paragraphs=() opt_names=() opt_values=() opt_helps=()
    while IFS= read -r line; do
        if [ -z "$usage" ]; then
            [[ $line == "Usage: "* ]] || fail "$name: no usage line"
            usage=${line#Usage: }
            arguments=${usage#kavrel-cli "$name"}
            arguments=${arguments% \[options\]}
            arguments=${arguments# }
            continue
        fi
        if [ "$line" = "Options:" ]; then
            in_options=1
            continue
        fi
        if [ $in_options -eq 1 ]; then
            [[ $line =~ ^\ \ (--[a-z0-9-]+)(\ ([^ ]+))?\ +(.*)$ ]] || fail "$name: option line '$line'"
            opt_names+=("${BASH_REMATCH[1]}")
            opt_values+=("${BASH_REMATCH[3]}")
            opt_helps+=("${BASH_REMATCH[4]}")
        elif [ -z "$line" ]; then
            [ -n "$paragraph" ] && paragraphs+=("$paragraph")
            paragraph=""
        else
            paragraph+=${paragraph:+$'\n'}$line
        fi
    done < <("$cli" "$name" --help)
    [ -n "$paragraph" ] && paragraphs+=("$paragraph")
    [ -n "$usage" ] || fail "$name: no help text"
}

# Text as roff: backslashes escaped, "-" in option names as minus signs, no
# line starting with a control character.
roff() {
    sed -e 's/\\/\\e/g' \
        -e 's/kavrel-cli/kavrel\\-cli/g' \
        -e 's/\(^\|[^a-zA-Z0-9]\)--\([a-z]\)/\1\\-\\-\2/g' \
        -e 's/\(^\|[^a-zA-Z0-9]\)--\($\|[^a-z]\)/\1\\-\\-\2/g' \
        -e "s/^\\([.']\\)/\\\\\\&\\1/" <<<"$1"
}

write_man() {
    local out=$1 name i p line form
    local -a words
    {
        echo "[SYNOPSIS]"
        for name in "${names[@]}"; do
            read_command "$name"
            # One line per form of the usage ("A B | C D").
            while IFS= read -r form; do
                line=".B kavrel\\-cli $name"$'\n'
                read -ra words <<<"$form"
                for p in "${words[@]}"; do
                    line+="\\fI$(roff "$p")\\fR "
                done
                [ ${#opt_names[@]} -gt 0 ] && line+="[options]"
                echo "${line% }"
                echo ".br"
            done <<<"${arguments// | /$'\n'}"
        done
        echo ".B kavrel\\-cli"
        echo "[\\fICOMMAND\\fR] \\fB\\-\\-help\\fR"
        echo
        echo "[COMMANDS]"
        for name in "${names[@]}"; do
            read_command "$name"
            echo ".SS \"$(roff "$usage")\""
            for i in "${!paragraphs[@]}"; do
                [ "$i" -gt 0 ] && echo ".PP"
                roff "${paragraphs[i]}"
            done
            for i in "${!opt_names[@]}"; do
                echo ".TP"
                if [ -n "${opt_values[i]}" ]; then
                    echo "\\fB$(roff "${opt_names[i]}")\\fR \\fI$(roff "${opt_values[i]}")\\fR"
                else
                    echo "\\fB$(roff "${opt_names[i]}")\\fR"
                fi
                roff "${opt_helps[i]}"
            done
        done
    } >"$out"
}

# A bash word in single quotes (the help texts hold no single quote in names).
quoted() {
    [[ $1 != *"'"* ]] || fail "a quote in '$1'"
    printf "'%s'" "$1"
}

write_completion() {
    local logic=$1 out=$2 name i
    {
        echo "# bash completion for kavrel-cli."
        echo "# Generated from the program's help texts by packaging/cli-reference.sh."
        echo
        echo "_kavrel_cli_commands() { echo $(quoted "${names[*]}"); }"
        echo
        echo "# The file arguments of a command, by their placeholders."
        echo "_kavrel_cli_arguments() {"
        echo "    case \$1 in"
        for name in "${names[@]}"; do
            read_command "$name"
            echo "    $name) echo $(quoted "$arguments") ;;"
        done
        echo "    esac"
        echo "}"
        echo
        echo "_kavrel_cli_options() {"
        echo "    case \$1 in"
        for name in "${names[@]}"; do
            read_command "$name"
            echo "    $name) echo $(quoted "${opt_names[*]:-}") ;;"
        done
        echo "    esac"
        echo "}"
        echo
        echo "# The placeholder of an option's value (COMMAND OPTION); nothing for a flag."
        echo "_kavrel_cli_option_value() {"
        echo "    case \$1:\$2 in"
        for name in "${names[@]}"; do
            read_command "$name"
            for i in "${!opt_names[@]}"; do
                [ -n "${opt_values[i]}" ] || continue
                echo "    $name:${opt_names[i]}) echo $(quoted "${opt_values[i]}") ;;"
            done
        done
        echo "    esac"
        echo "}"
        echo
        cat "$logic"
    } >"$out"
}

case $what in
man) write_man "$3" ;;
completion) write_completion "$3" "$4" ;;
*) fail "unknown output '$what'" ;;
esac
