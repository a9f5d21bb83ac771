#!/usr/bin/env bash
# Runs orv-md5sum and GNU md5sum side by side on the same files, both with LC_ALL=C, and
# requires the same standard output, the same standard error (after each program's own
# name is replaced) and the same exit status. Also checks that each accepts the other's
# digest lists.
#
# usage: compare.sh ORV_MD5SUM GNU_MD5SUM
set -euo pipefail

orv=$1
gnu=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
failures=0
cases=0

files=$work/files
mkdir "$files" "$work/out"
cd "$files"
printf 'abc' >a
printf '' >empty
printf 'x' >'sp ace'
printf 'y' >'back\slash'
printf 'z' >$'new\nline'
printf 'w' >$'cr\rx'
printf 'q' >"it's"
head -c 300000 /dev/urandom >big          # several read blocks
head -c 5247000 /dev/urandom >long        # read ahead by a second thread; not whole blocks
mkdir dir
printf 'message digest' >stdin.txt

# run NAME PROGRAM STDIN ARGS...: writes NAME.out, NAME.err (program name replaced), NAME.rc
run() {
    local name=$1 program=$2 input=$3
    shift 3
    local rc=0
    "$program" "$@" <"$input" >"$work/out/$name.out" 2>"$work/out/$name.raw" || rc=$?
    echo "$rc" >"$work/out/$name.rc"
    PROGRAM=$program perl -pe 's/\Q$ENV{PROGRAM}\E/PROG/g' "$work/out/$name.raw" >"$work/out/$name.err"
}

# same STDIN ARGS...: both programs on the same input must agree
same() {
    local input=$1
    shift
    cases=$((cases + 1))
    run orv "$orv" "$input" "$@"
    run gnu "$gnu" "$input" "$@"
    local what
    for what in out err rc; do
        if ! cmp -s "$work/out/orv.$what" "$work/out/gnu.$what"; then
            failures=$((failures + 1))
            printf 'DIFFERENT %s for: md5sum %s\n' "$what" "$(printf '%q ' "$@")"
            diff <(od -c "$work/out/gnu.$what") <(od -c "$work/out/orv.$what") | head -20 || true
        fi
    done
}

names=(a empty 'sp ace' 'back\slash' $'new\nline' $'cr\rx' "it's" big long)

# Digest lines.
same /dev/null "${names[@]}"
same /dev/null -b "${names[@]}"
same /dev/null --binary -t a
same /dev/null --tag "${names[@]}"
same /dev/null --tag -b a
same stdin.txt
same stdin.txt -
same stdin.txt a - -b
same big
same /dev/null long big long
same long -

# Standard input from a pipe: short reads, and a writer that pauses while the reader
# thread waits for it.
piped() {
    cat long | "$1" -
    { head -c 1500000 long; sleep 0.2; tail -c +1500001 long; } | "$1"
}
cases=$((cases + 1))
piped "$orv" >"$work/out/pipe.orv"
piped "$gnu" >"$work/out/pipe.gnu"
cmp -s "$work/out/pipe.orv" "$work/out/pipe.gnu" ||
    { echo "DIFFERENT digests of a pipe"; failures=$((failures + 1)); }

# Files that cannot be read, quoted in the messages; the others are still processed.
same /dev/null a nosuch dir 'no such' $'a\nb' "it's gone" 'a$b' "it's \"q\"" '~x' 'x~' \
    '#x' 'x#' $'\xc3\xa9' $'tab\tx' '' 'a:b' 'a=b' 'a]b{c}' 'a/b' empty

# Lists written by each program, checked by both.
"$gnu" "${names[@]}" >gnu.list
"$orv" "${names[@]}" >orv.list
"$gnu" --tag "${names[@]}" >gnu.tags
cmp -s gnu.list orv.list || { echo "the two digest lists differ"; failures=$((failures + 1)); }
for list in gnu.list orv.list gnu.tags; do
    same /dev/null -c "$list"
done

# A list with every kind of line.
{
    echo "900150983cd24fb0d6963f7d28e17f72  a"
    echo "ffffffffffffffffffffffffffffffff  sp ace"
    echo "ffffffffffffffffffffffffffffffff *empty"
    echo "00000000000000000000000000000000  nosuch"
    echo "00000000000000000000000000000000  dir"
    echo "not a checksum line"
    echo ""
    echo "# a comment"
    echo "   900150983CD24FB0D6963F7D28E17F72  a"
    printf '900150983cd24fb0d6963f7d28e17f72  a\r\n'
    echo "900150983cd24fb0d6963f7d28e17f72 a"
    echo "900150983cd24fb0d6963f7d28e17f7  a"
    echo "MD5 (a) = 900150983cd24fb0d6963f7d28e17f72"
    echo "MD5(a)= 900150983cd24fb0d6963f7d28e17f72"
    echo "MD5 (a) = 900150983cd24fb0d6963f7d28e17f72 "
    echo "\\MD5 (back\\\\slash) = 415290769594460e2e485922904f345d"
    echo "\\900150983cd24fb0d6963f7d28e17f72  b\\x"
    echo "900150983cd24fb0d6963f7d28e17f72  "
} >mixed.list
for options in "" --quiet --status --strict -w "--strict -w" --ignore-missing "--quiet --strict"; do
    # shellcheck disable=SC2086
    same /dev/null -c $options mixed.list
done
echo "ffffffffffffffffffffffffffffffff  a" >one-bad.list
same /dev/null -c one-bad.list
same /dev/null -c one-bad.list mixed.list gnu.list
printf 'junk\n' >junk.list
same /dev/null -c junk.list
same /dev/null -c --strict junk.list
same junk.list -c
same gnu.list -c -
same gnu.list --check
echo "900150983cd24fb0d6963f7d28e17f72  nosuch" >missing.list
same /dev/null -c --ignore-missing missing.list
# With --ignore-missing only a file that matched counts as verified; --status silences the note.
echo "00000000000000000000000000000000  dir" >dir.list
for list in missing.list one-bad.list dir.list; do
    same /dev/null -c --ignore-missing --status "$list"
done
same /dev/null -c --ignore-missing one-bad.list
same /dev/null -c --ignore-missing dir.list
same /dev/null -c nolist
same /dev/null -c dir
printf '900150983cd24fb0d6963f7d28e17f72  a' >no-newline.list
same /dev/null -c no-newline.list
# A NUL inside a listed name: the name ends there, for the file opened and the report.
printf '900150983cd24fb0d6963f7d28e17f72  a\0b\nd41d8cd98f00b204e9800998ecf8427e  \0a\n' >nul.list
printf 'MD5 (a\0x) = 900150983cd24fb0d6963f7d28e17f72\n' >>nul.list
same /dev/null -c nul.list

# Misuse.
same /dev/null --bogus
same /dev/null -x a
same /dev/null --s a
same /dev/null --status a
same /dev/null --quiet a
same /dev/null --strict a
same /dev/null -w a
same /dev/null --ignore-missing a
same /dev/null -c --tag gnu.list
same /dev/null -c -b gnu.list
same /dev/null --tag -t a
same /dev/null -- -x

echo "$cases command lines compared, $failures differences"
[ "$failures" -eq 0 ]
