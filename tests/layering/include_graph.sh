#!/usr/bin/env bash
# The include graph of a built tree, drawn from the compiler's own dependency output (the depfiles
# Ninja keeps, `ninja -t deps`): which project files each translation unit really read. Each
# quoted #include of those files is matched to the file the compiler found for it, so an include
# left out by the preprocessor draws no edge. Prints the graph between folders, then fails on a
# circle among the files or an include that runs against the layers below.
#
# Usage: include_graph.sh NINJA BUILD-FOLDER SOURCE-FOLDER
set -euo pipefail
ninja=$1
build=$(realpath "$2")
source=$(realpath "$3")

# Each folder and what it may include besides itself. The programs' libraries and the host stand
# on the emulated PC alone and never on each other; apps/ joins them for a terminal, web/ for a
# web page (its main is built by the web build alone); what tests, measures or draws the programs
# stands above everything, and nothing includes it but itself. "*" is any. The host is four
# folders, each a layer of its own, and the Windows console host a fifth.
layers='platform:
intro:platform
viewer:platform
host/shared:platform
host/input:platform host/shared
host/presenter:platform host/shared
host/terminal:platform host/shared host/input
host/windows:platform host/shared host/presenter
apps:platform intro viewer host/shared host/input host/presenter host/terminal host/windows
web:platform intro viewer host/shared host/input host/presenter host/terminal
tools:*
tests:*
bench:*
fuzz:*'

# The one header through which each host folder is reached from another folder (shared/ is a floor
# of small headers, each reached as it is). Only what tests, measures or draws ("*") looks inside.
# Inside its folder only the face's own source includes it: the other files are below it.
faces='host/input:host/input/keys.h
host/presenter:host/presenter/presenter.h
host/terminal:host/terminal/terminal.h
host/windows:host/windows/console.h'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The objects the build makes, and what each read as the compiler reported it.
"$ninja" -C "$build" -t targets all | sed -n 's/^\(.*\.o\): .*/\1/p' >"$work/objects"
[ -s "$work/objects" ] || { echo "include graph: no objects in $build" >&2; exit 1; }
# A path the compiler gave relative is relative to the build folder.
xargs -d '\n' "$ninja" -C "$build" -t deps <"$work/objects" | sed "s|^    \([^/]\)|    $build/\1|" >"$work/deps"

# The project's files among them, each with its real path (the include folders are links into
# the sources); what a build made or installed (build*/, this tree or another) is left out.
grep -E '^    /' "$work/deps" | sed 's/^    //' | sort -u | grep -F -e "$source/" -e "$build/" >"$work/paths" || true
: >"$work/real"
while IFS= read -r path; do
    real=$(realpath -e -- "$path" 2>/dev/null) || continue
    case $real in
        "$build"/* | "$source"/build*/*) continue ;;
        "$source"/*) printf '%s\t%s\n' "$path" "${real#"$source"/}" >>"$work/real" ;;
    esac
done <"$work/paths"
cut -f2 "$work/real" | sort -u >"$work/files"
# Every quoted include of those files: file, line, name as written.
(cd "$source" && xargs -d '\n' grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' -- <"$work/files" ||
    true) | sed -E 's/^([^:]*):([0-9]*):[^"]*"([^"]*)".*/\1\t\2\t\3/' >"$work/includes"

awk -F '\t' -v layers="$layers" -v faces="$faces" '
function folder(file) {
    if (file ~ /^host\/[^\/]*\//) { sub(/^host\//, "", file); sub(/\/.*/, "", file); return "host/" file }
    sub(/\/.*/, "", file); return file
}
function flush(    f, n, i, x, target, dir) {
    for (f in unit) {
        n = includeCount[f]
        dir = f; if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
        for (i = 1; i <= n; i++) {
            x = includeName[f, i]
            target = tidy(dir == "" ? x : dir "/" x)
            if (!(target in unit)) target = ""
            if (target == "" && ("/" x) in bySuffix) target = bySuffix["/" x]
            if (target == "" || (f SUBSEP target) in edge) continue
            edge[f, target] = includeLine[f, i]
            adjacent[f, ++adjacentCount[f]] = target
            edgeCount++
        }
    }
    split("", unit)
    split("", bySuffix)
}
# A path beside the including file, with its "./" and "folder/.." taken out.
function tidy(path) {
    while (sub(/\/\.\//, "/", path)) {}
    sub(/^\.\//, "", path)
    while (sub(/[^\/.][^\/]*\/\.\.\//, "", path)) {}
    return path
}
function suffixes(file,    s) {
    s = "/" file
    while (1) {
        bySuffix[s] = file
        if (!sub(/^\/[^\/]*/, "", s) || s == "") break
    }
}
# A depth-first walk that reports each circle it closes, from the file it runs back to.
function walk(f,    i, target, k, path) {
    state[f] = 1
    stack[++depth] = f
    for (i = 1; i <= adjacentCount[f]; i++) {
        target = adjacent[f, i]
        if (state[target] == 1) {
            for (k = depth; stack[k] != target; k--) {}
            path = stack[k]
            for (k++; k <= depth; k++) path = path " -> " stack[k]
            print "circle: " path " -> " target
            bad++
        } else if (state[target] == 0) {
            walk(target)
        }
    }
    depth--
    state[f] = 2
}
BEGIN {
    n = split(layers, rows, "\n")
    for (i = 1; i <= n; i++) {
        split(rows[i], parts, ":")
        known[parts[1]] = 1
        order[i] = parts[1]
        allowedText[parts[1]] = parts[2]
        m = split(parts[2], below, " ")
        for (j = 1; j <= m; j++) allowed[parts[1], below[j]] = 1
    }
    folders = n
    n = split(faces, rows, "\n")
    for (i = 1; i <= n; i++) {
        split(rows[i], parts, ":")
        face[parts[1]] = parts[2]
        faceSource[parts[1]] = parts[2]; sub(/\.h$/, ".cpp", faceSource[parts[1]])
    }
}
FILENAME == ARGV[1] { real[$1] = $2; built[folder($2)] = 1; next }
FILENAME == ARGV[2] {
    k = ++includeCount[$1]; includeLine[$1, k] = $2; includeName[$1, k] = $3
    next
}
/^[^ ].*: #deps / { flush(); units++; next }
/^    / {
    p = substr($0, 5)
    if (p in real) { unit[real[p]] = 1; suffixes(real[p]) }
}
END {
    flush()
    for (key in edge) {
        split(key, pair, SUBSEP)
        files[pair[1]] = 1; files[pair[2]] = 1
        from = folder(pair[1]); to = folder(pair[2])
        if (from != to) uses[from, to] = 1
    }
    fileCount = 0
    for (f in files) fileCount++
    printf "include graph: %d files, %d includes, read from %d translation units\n", fileCount, edgeCount, units
    for (i = 1; i <= folders; i++) {
        line = ""
        for (j = 1; j <= folders; j++) if ((order[i] SUBSEP order[j]) in uses) line = line " " order[j]
        if (!(order[i] in built)) line = " (not in this build)"
        else if (line == "") line = " (nothing)"
        printf "  %-15s->%s\n", order[i], line
    }
    bad = 0
    for (key in edge) {
        split(key, pair, SUBSEP)
        from = folder(pair[1]); to = folder(pair[2])
        if (!(from in known)) { print "not in the layer table: " pair[1]; bad++; continue }
        if (from != to && allowedText[from] != "*" && (to in face) && pair[2] != face[to]) {
            printf "past the face: %s:%s includes %s (%s is reached through %s)\n", pair[1], edge[key], pair[2],
                   to, face[to]
            bad++
            continue
        }
        if (from == to && (to in face) && pair[2] == face[to] && pair[1] != faceSource[to]) {
            printf "back up through the face: %s:%s includes %s, which only its own source and other folders include\n",
                   pair[1], edge[key], pair[2]
            bad++
            continue
        }
        if (from == to || allowedText[from] == "*" || ((from SUBSEP to) in allowed)) continue
        printf "against the layers: %s:%s includes %s (%s may include %s)\n", pair[1], edge[key], pair[2],
               from, (allowedText[from] == "" ? "nothing outside itself" : allowedText[from])
        bad++
    }
    for (f in files) if (state[f] == 0) walk(f)
    if (bad) { printf "include graph: %d fault(s)\n", bad; exit 1 }
    print "include graph: no circle, no include against the layers"
}
' "$work/real" "$work/includes" "$work/deps"
