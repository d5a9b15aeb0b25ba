#!/usr/bin/env bash
# The README and the notes in docs/ as a reader follows them: every link and picture they name is
# a file of the tree, and LICENSE holds the Expat terms the package's copyright file gives.
# Usage: check_docs.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 2
status=0

for page in README.md docs/*.md; do
    folder=$(dirname "$page")
    # ](target) and ](target#anchor); web addresses and anchors in the same page are not files.
    while IFS= read -r target; do
        target=${target%%#*}
        case $target in '' | http://* | https://*) continue ;; esac
        if [ ! -e "$folder/$target" ]; then
            echo "$page: the link to $target leads nowhere"
            status=1
        fi
    done < <(grep -o '\](\([^)]*\))' "$page" | sed 's/^](\(.*\))$/\1/')
done

# The copyright file's Expat paragraph, its leading space dropped and its " ." lines made blank,
# is the licence text of LICENSE below the copyright line and the blank line after it.
expat=$(awk '/^License: Expat$/ && ++seen == 2 { on = 1; next } on && /^[^ ]/ { exit }
             on { line = substr($0, 2); print (line == ".") ? "" : line }' packaging/copyright)
licence=$(tail -n +3 LICENSE)
if [ -z "$expat" ] || [ "$expat" != "$licence" ]; then
    echo "LICENSE does not hold the Expat terms of packaging/copyright"
    status=1
fi
grep -q '\[LICENSE\](LICENSE)' README.md || { echo "README.md does not name LICENSE"; status=1; }
grep -q 'LICENSE' packaging/copyright || { echo "packaging/copyright does not name LICENSE"; status=1; }
exit "$status"
