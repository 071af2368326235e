# What follows the tables: completes the words of a kavrel-cli command line.

# Files whose name ends in ".EXT" (in any case) for one of the EXTs, and
# folders; with no EXT every file.
_kavrel_cli_files() {
    local cur=$1 f ext
    shift
    compopt -o filenames 2>/dev/null
    while IFS= read -r f; do
        if [[ -d $f || $# -eq 0 ]]; then
            COMPREPLY+=("$f")
            continue
        fi
        for ext in "$@"; do
            if [[ ${f,,} == *."${ext,,}" ]]; then
                COMPREPLY+=("$f")
                break
            fi
        done
    done < <(compgen -f -- "$cur")
}

# Whether a file name fits a placeholder: FILE.EXT wants the extension (in any
# case), any other placeholder takes every name.
_kavrel_cli_fits() {
    [[ ! $1 =~ ^[A-Z]+\.([A-Za-z0-9]+)$ ]] || [[ ${2,,} == *."${BASH_REMATCH[1],,}" ]]
}

# Completes the file argument after the files given (FILE...) from the
# command's usage (its forms separated by " | "): the placeholders at this
# place of every form the given files fit, else of every form.
_kavrel_cli_file_argument() {
    local command=$1 cur=$2 form placeholder i strict fits any
    shift 2
    local -a files=("$@") places exts
    for strict in 1 0; do
        exts=() any=0
        while IFS= read -r form; do
            read -ra places <<<"$form"
            ((${#files[@]} < ${#places[@]})) || continue
            fits=1
            for i in "${!files[@]}"; do
                _kavrel_cli_fits "${places[i]}" "${files[i]}" || fits=0
            done
            ((fits || !strict)) || continue
            placeholder=${places[${#files[@]}]}
            if [[ $placeholder =~ ^[A-Z]+\.([A-Za-z0-9]+)$ ]]; then
                exts+=("${BASH_REMATCH[1]}")
            else
                any=1
            fi
        done <<<"$(_kavrel_cli_arguments "$command" | sed 's/ | /\n/g')"
        if ((any)); then
            _kavrel_cli_files "$cur"
            return
        fi
        if ((${#exts[@]})); then
            _kavrel_cli_files "$cur" "${exts[@]}"
            return
        fi
    done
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
        _kavrel_cli_files "$cur" "${BASH_REMATCH[1]}"
        return
    else
        _kavrel_cli_files "$cur"
        return
    fi
    for word in "${words[@]}"; do
        [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
    done
}

_kavrel_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local command="" option="" ended=0 i word
    local -a files=()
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
            files+=("$word")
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
        ((${#files[@]} == 0)) && COMPREPLY=($(compgen -W "$(_kavrel_cli_commands)" -- "$cur"))
        return
    fi
    if ((!ended)) && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_kavrel_cli_options "$command")" -- "$cur"))
        return
    fi
    _kavrel_cli_file_argument "$command" "$cur" "${files[@]}"
}

complete -F _kavrel_cli kavrel-cli
