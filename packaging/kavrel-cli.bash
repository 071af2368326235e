# What follows the tables: completes the words of a kavrel-cli command line.

# Files whose name ends in ".EXT" in any case, and folders; with no EXT every
# file.
_kavrel_cli_files() {
    local ext=$1 cur=$2 f
    compopt -o filenames 2>/dev/null
    while IFS= read -r f; do
        if [[ -d $f || -z $ext || ${f,,} == *."${ext,,}" ]]; then
            COMPREPLY+=("$f")
        fi
    done < <(compgen -f -- "$cur")
}

# The serial devices a port may name.
_kavrel_cli_devices() {
    local f
    for f in /dev/ttyUSB* /dev/ttyACM* /dev/ttyS* /dev/serial/by-id/*; do
        [[ -e $f ]] && echo "$f"
    done
}

# Completes the value of an option from its placeholder: FILE.EXT names files,
# A..B a range of numbers, a|b|c alternatives, among which DEVICE stands for the
# serial devices and N for the port numbers of the Comm Port menu (0 is the
# simulated line).
_kavrel_cli_value() {
    local placeholder=$1 cur=$2 word
    local -a words=()
    if [[ $placeholder =~ ^([0-9]+)\.\.([0-9]+)$ ]]; then
        words=($(seq "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"))
    elif [[ $placeholder == *"|"* ]]; then
        local IFS='|'
        for word in $placeholder; do
            case $word in
            DEVICE) mapfile -t -O ${#words[@]} words < <(_kavrel_cli_devices) ;;
            N) words+=(0 1 2 3 4) ;;
            *) words+=("$word") ;;
            esac
        done
    elif [[ $placeholder =~ ^[A-Z]+\.([A-Za-z0-9]+)$ ]]; then
        _kavrel_cli_files "${BASH_REMATCH[1]}" "$cur"
        return
    else
        _kavrel_cli_files "" "$cur"
        return
    fi
    for word in "${words[@]}"; do
        [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
    done
}

_kavrel_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local command="" option="" ended=0 nfiles=0 i word
    COMPREPLY=()
    # Walk the words before the cursor: the command, the options (an option's
    # value may follow as the next word, or after "=" which bash makes a word
    # of its own) and the file names.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $option ]]; then
            [[ $word == "=" ]] || option=""
            continue
        fi
        if [[ -z $command ]]; then
            [[ $word == -* ]] || command=$word
            continue
        fi
        if ((!ended)) && [[ $word == -- ]]; then
            ended=1
        elif ((!ended)) && [[ $word == -* ]]; then
            [[ $word != *=* && -n $(_kavrel_cli_option_value "$command" "$word") ]] && option=$word
        else
            ((nfiles++))
        fi
    done

    if [[ -n $option ]]; then
        [[ $cur == "=" ]] && cur=""
        _kavrel_cli_value "$(_kavrel_cli_option_value "$command" "$option")" "$cur"
        return
    fi
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_kavrel_cli_commands) help" -- "$cur"))
        fi
        return
    fi
    if [[ $command == help ]]; then
        ((nfiles == 0)) && COMPREPLY=($(compgen -W "$(_kavrel_cli_commands)" -- "$cur"))
        return
    fi
    if ((!ended)) && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_kavrel_cli_options "$command")" -- "$cur"))
        return
    fi
    # A file name: the one the command's usage line names at this place.
    local -a arguments
    read -ra arguments <<<"$(_kavrel_cli_arguments "$command")"
    ((nfiles < ${#arguments[@]})) || return
    local placeholder=${arguments[nfiles]}
    if [[ $placeholder =~ ^[A-Z]+\.([A-Za-z0-9]+)$ ]]; then
        _kavrel_cli_files "${BASH_REMATCH[1]}" "$cur"
    else
        _kavrel_cli_files "" "$cur"
    fi
}

complete -F _kavrel_cli kavrel-cli
