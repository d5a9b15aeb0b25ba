#!/usr/bin/env bash
# The programs and their hosts build their strings with a bound: no strcat, strcpy, sprintf,
# vsprintf or gets in platform/, intro/, viewer/, host/, apps/ or web/ (escape sequences go through
# ByteBuilder, host/shared/byte_builder.h). Names every call found.
#
# Usage: bounded_strings.sh SOURCE-FOLDER
set -euo pipefail
cd "$1"
found=$(grep -rnE '\b(strcat|strcpy|sprintf|vsprintf|gets)[[:space:]]*\(' --include='*.cpp' --include='*.h' \
    --include='*.c' platform intro viewer host apps web || true)
if [ -n "$found" ]; then
    echo "$found"
    echo "unbounded string calls in the product: build the bytes with a bound" >&2
    exit 1
fi
echo "no unbounded string call in the product"
