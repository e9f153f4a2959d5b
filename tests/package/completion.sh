#!/usr/bin/env bash
# The programs' bash completion, without bash-completion installed: each
# file registers its function, completes options, and leaves the values of
# -e and --udf to the user. Run as: completion.sh COMPLETIONS_FOLDER
set -u
folder=$1
failed=0

# Completes the words given (the last one being typed) with FILE's function.
complete_words() {
    local file=$1
    shift
    bash -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        rule=$(complete -p "$1") || exit 3
        function=${rule#*-F }; function=${function%% *}
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"
    ' completion "$folder/$file" "$@"
}

expect() {
    local want=$1
    shift
    local got
    got=$(complete_words "$@" | tr '\n' ' ')
    if [ "$got" != "$want" ]; then
        echo "FAIL: $* gave '$got', expected '$want'"
        failed=1
    fi
}

cd "$(mktemp -d)" || exit 1
touch rules.txt script.pas
expect "--diagnostics=gnu " orbcalc-cli orbcalc-cli --di
expect "--ini " orbcalc-cli orbcalc-cli --in
expect "rules.txt " orbcalc-cli orbcalc-cli -f ru
expect "" orbcalc-cli orbcalc-cli -e ''
expect "--version " orbcalc-cli orbcalc-cli --ve
expect "--max-input= " orbcalc-cli orbcalc-cli --max
expect "" orbcalc-cli orbcalc-cli --max-input ''
expect "--max-input= " orbparse orbparse --max
expect "--rules " orbparse orbparse --ru
expect "--classic " orbcalc-cli orbcalc-cli --cl
expect "--classic " orbparse orbparse --cl
expect "script.pas " orbparse orbparse --words sc
expect "rules.txt " orbparse orbparse --rules r
expect "--help " orbcalc orbcalc --he
expect "" orbcalc orbcalc -e ''
exit $failed
