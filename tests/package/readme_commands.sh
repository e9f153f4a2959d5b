#!/usr/bin/env bash
# Every command the README shows is run here, or by another test:
#  - a shell block of "$ command" lines followed by their output is run
#    command by command, each output compared with what the README shows
#    (standard output and error together);
#  - the user-defined functions table is calculated row by row;
#  - the library examples (the blocks with example-build and options-build)
#    are built and run by the readme_example test;
#  - the first block (scripts/run, scripts/test) is this test suite and
#    the start of the window, and the Debian-package block builds and
#    installs the package, which the debian_package test covers.
# Any other shell block fails the test, so a new command cannot go untested.
# Run as: readme_commands.sh README.md FOLDER_OF_THE_TOOLS
set -u
readme=$1
tools=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$tools:$PATH" LC_ALL=C XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
cd "$work" || exit 1
failed=0

fail() {
    echo "FAIL: $*"
    failed=1
}

# Runs one command and compares what it printed with Expected.
check_command() {
    local command=$1 expected=$2 got
    got=$(bash -c "$command" 2>&1)
    [ "$got" = "$expected" ] || fail "\$ $command printed:"$'\n'"$got"$'\n'"the README shows:"$'\n'"$expected"
    checked=$((checked + 1))
}

# A block of "$ command" lines with their output.
check_transcript() {
    local command="" expected="" line started=0
    for line in "${block[@]}"; do
        if [[ $line == '$ '* ]]; then
            [ $started = 1 ] && check_command "$command" "$expected"
            command=${line#\$ }
            expected=""
            started=1
        else
            expected+="${expected:+$'\n'}$line"
        fi
    done
    [ $started = 1 ] && check_command "$command" "$expected"
}

check_block() {
    local first=${block[0]:-}
    case $first in
        'scripts/run '* | 'cmake -S . -B build-deb '*) return ;;  # covered as the header says
    esac
    if printf '%s\n' "${block[@]}" | grep -qE 'example-build|options-build'; then return; fi  # readme_example
    if [[ $first != '$ '* ]]; then
        fail "a shell block that no test runs: $first"
        return
    fi
    check_transcript
}

# A row "| `name= body` | `expression` | `value` |" of the functions table.
check_table_row() {
    local definition=$1 expression=$2 value=$3 got
    got=$(orbcalc-cli --no-ini --udf "$definition" -e "$expression" 2>&1)
    [ "$got" = "$value" ] || fail "$definition: $expression gave '$got', the README shows '$value'"
    checked=$((checked + 1))
}

checked=0
in_block=0
block=()
row='^\| `([^`]+)` \| `([^`]+)` \| `([^`]+)` \|$'
while IFS= read -r line; do
    if [ $in_block = 0 ] && [ "$line" = '```sh' ]; then
        in_block=1
        block=()
    elif [ $in_block = 1 ] && [ "$line" = '```' ]; then
        in_block=0
        check_block
    elif [ $in_block = 1 ]; then
        block+=("$line")
    elif [[ $line =~ $row ]]; then
        check_table_row "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}"
    fi
done < "$readme"
echo "$checked commands and table rows checked"
[ $checked -gt 0 ] || fail "no commands found in $readme"
exit $failed
