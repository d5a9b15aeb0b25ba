#!/usr/bin/env bash
# Every command in scripts/ answers --help at once, before it installs or builds anything: what it
# does from its opening comment, how it is run, and the packages it installs where they are missing.
# Usage: scripts_help.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 2
status=0
for script in scripts/*; do
    [ -f "$script" ] && [ -x "$script" ] || continue
    # A script that went on past --help would build, and not end within the time.
    help=$(timeout 20 "$script" --help 2>&1)
    code=$?
    if [ "$code" -ne 0 ]; then
        echo "$script --help: exit code $code"
        status=1
    fi
    if ! grep -q 'Installs where missing' <<<"$help" || [ "$(wc -l <<<"$help")" -lt 4 ]; then
        echo "$script --help: no description or package list: $help"
        status=1
    fi
    if ! grep -qE 'Usage:|Takes no options' <<<"$help"; then
        echo "$script --help: says nothing of how it is run"
        status=1
    fi
done
exit "$status"
