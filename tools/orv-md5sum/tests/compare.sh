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

# differ LABEL: compares orv.{out,err,rc} with gnu.{out,err,rc}, counting each difference
differ() {
    local what
    for what in out err rc; do
        if ! cmp -s "$work/out/orv.$what" "$work/out/gnu.$what"; then
            failures=$((failures + 1))
            printf 'DIFFERENT %s for: %.300s\n' "$what" "$1"
            diff <(od -c "$work/out/gnu.$what") <(od -c "$work/out/orv.$what") | head -20 || true
        fi
    done
}

# same STDIN ARGS...: both programs on the same input must agree; orv-md5sum runs once one
# file at a time and once with four files at once.
same() {
    local input=$1
    shift
    cases=$((cases + 1))
    run gnu "$gnu" "$input" "$@"
    local jobs
    for jobs in 1 4; do
        run orv "$orv" "$input" --jobs=$jobs "$@"
        differ "md5sum $(printf '%q ' "$@")(--jobs=$jobs)"
    done
}

# shell SCRIPT: runs SCRIPT with bash, $P standing for each program in turn (orv-md5sum with
# one and with four jobs), for redirections that run() cannot express.
shell() {
    cases=$((cases + 1))
    local name program rc
    for name in gnu orv1 orv4; do
        case $name in
        gnu) program=$gnu ;;
        orv1) program="$orv --jobs=1" ;;
        orv4) program="$orv --jobs=4" ;;
        esac
        rc=0
        P=$program bash -c "$1" >"$work/out/$name.rawout" 2>"$work/out/$name.raw" || rc=$?
        echo "$rc" >"$work/out/$name.rc"
        # With 2>&1 the messages, and the program's name in them, are on standard output.
        PROGRAM=${program%% *} perl -pe 's/\Q$ENV{PROGRAM}\E/PROG/g' "$work/out/$name.raw" \
            >"$work/out/$name.err"
        PROGRAM=${program%% *} perl -pe 's/\Q$ENV{PROGRAM}\E/PROG/g' "$work/out/$name.rawout" \
            >"$work/out/$name.out"
    done
    for name in orv1 orv4; do
        for what in out err rc; do
            mv "$work/out/$name.$what" "$work/out/orv.$what"
        done
        differ "$1 ($name)"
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

# Zero-terminated output: names are written unescaped. Refused when checking.
same /dev/null -z "${names[@]}"
same /dev/null -z --tag "${names[@]}"
same /dev/null -z -c gnu.list
same /dev/null -t --tag a
same stdin.txt -b -

# Lists separated by a single blank (or tab). The first plain line of a run decides the
# separator, for every list after it too.
h=900150983cd24fb0d6963f7d28e17f72
printf '%s a\n%s\ta\n%s  a\n%s *a\nMD5 (a) = %s\n' $h $h $h $h $h >one-blank.list
printf '%s  a\n%s a\n%s\ta\n' $h $h $h >two-then-one.list
for options in "" -w --strict; do
    # shellcheck disable=SC2086
    same /dev/null -c $options one-blank.list
    # shellcheck disable=SC2086
    same /dev/null -c $options two-then-one.list
done
same /dev/null -c one-blank.list two-then-one.list
same /dev/null -c two-then-one.list one-blank.list

# Lines md5sum reads strictly or leniently: blanks only, digests of other lengths, tags
# with other spacing, escapes, NUL bytes, short and odd names.
{
    echo "   "
    printf '\t\n'
    echo "MD5 (a) =$h"
    printf 'MD5 (a)=\t%s\n' $h
    echo "MD5  (a) = $h"
    echo "MD5 (a) = ${h}0"
    echo "MD5 (a) = ${h:0:30}"
    echo "MD5 () = $h"
    echo "MD5 (a)) = $h"
    echo "MD5 (a (b)) = $h"
    echo " MD5 (a) = $h"
    echo "\\MD5 (a) = $h"
    echo "\\MD5 (a\\) = $h"
    printf 'MD5 (a\0) = %s\n' $h
    printf 'MD5 (a) = %s\0junk\n' $h
    printf '%s\0%s  a\n' ${h:0:10} ${h:11}
    printf '\\%s  a\0\n' $h
    printf '\\%s  \\\n' $h
    printf '\\\\%s  a\n' $h
    echo "$h  *"
    echo "$h  "
    echo "$h  -"
    echo "#$h  a"
    echo " #$h  a"
    printf '%s  a\r' $h
} >lenient.list
for options in "" -w --strict --quiet --status; do
    # shellcheck disable=SC2086
    same stdin.txt -c $options lenient.list
done
# A list on standard input cannot name standard input.
printf '%s  -\n' $h >dash.list
same dash.list -c
same dash.list -c -w -
printf '%s  -\n%s  a\n' $h $h >dash-a.list
same stdin.txt -c dash-a.list
same stdin.txt -c - dash-a.list
printf '%s  %s\n' $h $'new\nline' $h $'cr\rx' $h 'back\slash' >names.list
same /dev/null -c names.list
same /dev/null -c --status names.list

# Names quoted in messages: many random names of awkward bytes, none of which exists.
perl -e '
    srand(11);
    my @pool = (split(//, " !\"#\$%&\x27()*+,-.:;<=>?@[\\]^_`{|}~aZ09"), "\t", "\n", "\r",
                "\x01", "\x1b", "\x7f", "\x80", "\xc3\xa9", "\xff");
    for my $i (1 .. 400) {
        my $n = 1 + int(rand(6));
        my $name = "";
        $name .= $pool[int(rand(@pool))] for 1 .. $n;
        print $name, "\0";
    }
    print "{\0}\0#\0~\0x{\0\x27\0\x27\x27\0";
' >random.names
mapfile -d '' randomNames <random.names
same /dev/null "${randomNames[@]}"
same /dev/null --tag -- "${randomNames[@]}"

# Descriptors closed at start, write errors, and the order of the two output streams.
printf '%s  -\n' $h >dash-only.list
shell '$P - <&-'
shell '$P a - - <&-'
shell '$P a <&-'
shell '$P -c dash-a.list <&-'
shell '$P -c - <&-'
shell '$P a >&-'
shell '$P nosuch >&-'
shell '$P a nosuch a >&-'
shell '$P -c mixed.list 2>&-'
shell '$P a 2>&-'
shell '$P --help >/dev/full'
shell '$P --version >/dev/full'
shell '$P a >/dev/full'
shell '$P a nosuch a >/dev/full'
shell '$P -c gnu.list >/dev/full'
shell '$P --bogus >/dev/full'
shell '$P a nosuch big dir long a 2>&1'
shell '$P -c -w mixed.list one-bad.list 2>&1'
shell 'POSIXLY_CORRECT=1 $P a -b 2>&1'
shell '$P a -b 2>&1'
shell 'cat long | $P - a 2>&1'

echo "$cases command lines compared, $failures differences"
[ "$failures" -eq 0 ]
