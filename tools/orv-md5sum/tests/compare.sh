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

# The job counts orv-md5sum runs every case with: its default (one job per processor it may
# use), one file at a time, and several files at once, more than there are files in some cases.
jobCounts=(default 1 4 64)

# same STDIN ARGS...: both programs on the same input must agree; orv-md5sum runs with each
# of the job counts.
same() {
    local input=$1
    shift
    cases=$((cases + 1))
    run gnu "$gnu" "$input" "$@"
    local jobs
    for jobs in "${jobCounts[@]}"; do
        if [ "$jobs" = default ]; then
            run orv "$orv" "$input" "$@"
        else
            run orv "$orv" "$input" --jobs="$jobs" "$@"
        fi
        differ "md5sum $(printf '%q ' "$@")(--jobs=$jobs)"
    done
}

# shell SCRIPT: runs SCRIPT with bash, $P standing for each program in turn (orv-md5sum with
# each of the job counts), for redirections that run() cannot express. $Q runs the program
# under the name PROG (in a subshell: `($Q ARGS...)`), for messages that land in a file the
# script digests or compares.
shell() {
    cases=$((cases + 1))
    local name program rc
    for name in gnu "${jobCounts[@]/#/orv}"; do
        case $name in
        gnu) program=$gnu ;;
        orvdefault) program=$orv ;;
        *) program="$orv --jobs=${name#orv}" ;;
        esac
        rc=0
        P=$program Q="exec -a PROG $program" bash -c "$1" >"$work/out/$name.rawout" \
            2>"$work/out/$name.raw" || rc=$?
        echo "$rc" >"$work/out/$name.rc"
        # With 2>&1 the messages, and the program's name in them, are on standard output.
        PROGRAM=${program%% *} perl -pe 's/\Q$ENV{PROGRAM}\E/PROG/g' "$work/out/$name.raw" \
            >"$work/out/$name.err"
        PROGRAM=${program%% *} perl -pe 's/\Q$ENV{PROGRAM}\E/PROG/g' "$work/out/$name.rawout" \
            >"$work/out/$name.out"
    done
    for name in "${jobCounts[@]/#/orv}"; do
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

# ---- What scripts meet: special files, limits, locales ----------------------------------------

# Standard input and other files that are not regular files are read in the order given, as
# one job reads them: "-" takes the pipe's bytes and /dev/stdin what is left of them (nothing).
d0=$("$gnu" </dev/null | cut -c1-32)
dxy=$(printf xy | "$gnu" | cut -c1-32)
printf '%s  -\n%s  /dev/stdin\n' "$dxy" "$d0" >stdin-order.list
shell 'printf xy | $P - /dev/stdin'
shell 'printf xy | $P /dev/stdin -'
shell 'printf xy | $P -c stdin-order.list'
shell '$P /dev/stdin - a /dev/stdin <stdin.txt'
shell '$P a <(printf abc) /dev/null b <(head -c 300000 big) empty'
shell 'cat long | $P a /proc/self/fd/0 big'

# FIFOs, read at their turn; a listed one too.
rm -f a.fifo
mkfifo a.fifo
shell '{ printf abc >a.fifo & } ; $P a a.fifo big'
printf '%s  a.fifo\n%s  a\n' $h $h >fifo.list
shell '{ printf abc >a.fifo & } ; $P -c fifo.list'

# Files of /proc, which claim to be empty; a directory there.
shell '$P /proc/version a /proc/sys/kernel/ostype /proc'
printf '%s  /proc/version\n' "$("$gnu" </proc/version | cut -c1-32)" >proc.list
same /dev/null -c proc.list

# Symbolic links in a loop, and one that points nowhere.
ln -s loop1 loop2
ln -s loop2 loop1
ln -s self self
ln -s nowhere dangling
same /dev/null a loop1 self dangling a
printf '%s  loop1\n%s  self\n%s  dangling\n%s  a\n' $h $h $h $h >loops.list
same /dev/null -c loops.list
same /dev/null -c --ignore-missing loops.list

# Files that an unprivileged user may not read. CI runs as root, who reads everything, so
# the programs run there as the user nobody.
printf 'abc' >secret
chmod 000 secret
mkdir locked
printf 'abc' >locked/x
chmod 000 locked
printf '%s  secret\n%s  locked/x\n%s  a\n' $h $h $h >secret.list
asUser=
if [ "$(id -u)" -eq 0 ]; then
    asUser="setpriv --reuid=65534 --regid=65534 --clear-groups"
    chmod 755 "$work" "$files"
    if ! command -v setpriv >/dev/null ||
        ! $asUser "$orv" --version >/dev/null 2>&1 || ! $asUser "$gnu" --version >/dev/null 2>&1; then
        asUser=skip
    fi
fi
if [ "$asUser" = skip ]; then
    echo "SKIPPED: unreadable files (no setpriv, or the user nobody cannot run both programs)"
else
    shell "$asUser \$P a secret locked/x a"
    shell "$asUser \$P -c secret.list"
    shell "$asUser \$P -c secret"
fi
chmod 755 locked

# A low limit on open descriptors: the list takes the last one, and no listed file opens.
# Descriptors inherited from the caller (a test driver's, say) are closed first.
closeInherited='for fd in $(ls /proc/$$/fd); do [ "$fd" -le 2 ] || eval "exec $fd>&-"; done 2>/dev/null'
if ! bash -c "$closeInherited; ulimit -n 4; \"\$0\" a" "$orv" >/dev/null 2>&1; then
    echo "SKIPPED: a low descriptor limit (orv-md5sum does not run under ulimit -n 4; a sanitizer build?)"
else
    shell "$closeInherited; ulimit -n 4; \$P a b big"
    shell "$closeInherited; ulimit -n 4; \$P -c gnu.list"
    shell "$closeInherited; ulimit -n 4; \$P -c - <gnu.list"
fi

# List lines of a megabyte: a name, a comment, a malformed line, leading blanks, a path
# longer than the system takes.
perl -e '
    my $h = "900150983cd24fb0d6963f7d28e17f72";
    print "$h  ", "n" x 1048576, "\n";
    print "#", "c" x 1048576, "\n";
    print "x" x 1048576, "\n";
    print " " x 1048576, "$h  a\n";
    print "$h  ", "./" x 524288, "a\n";
    print "MD5 (", "t" x 1048576, ") = $h\n";
' >huge.list
for options in "" -w --strict --quiet; do
    # shellcheck disable=SC2086
    same /dev/null -c $options huge.list
done

# Abbreviated long options, exact, ambiguous, or given an argument they do not take.
same /dev/null --bin a
same /dev/null --ta a
same /dev/null --te a
same /dev/null --t a
same /dev/null --z a
same gnu.list --ch
same gnu.list --che --q -
same gnu.list --che --sta -
same gnu.list --che --str -w -
same gnu.list --che --st -
same /dev/null --che --ig missing.list
same /dev/null --ch=x gnu.list
same /dev/null --tag=x a

# Each result line ended by a line feed is written as soon as it is known. A listed file that
# standard output writes to holds every line before it; a pipe closed early ends the run
# with SIGPIPE (status 141), or "write error" where SIGPIPE is ignored; an interrupted run
# keeps every line finished before the signal, and the lines can be followed while it runs.
mkdir many
(cd many && for i in $(seq -w 1 1000); do printf '%s' "$i" >"file-with-a-longer-name-so-that-the-lines-overflow-a-pipe-$i"; done)
shell 'rm -f self.txt; $P many/* self.txt >self.txt; cat self.txt'
shell 'set -o pipefail; $P many/* | head -n 1; echo "status $?"'
# (Both outputs overflow a pipe, so that the reader is gone before the last line, always.)
"$gnu" many/* >many.list
shell 'set -o pipefail; $P -c many.list | head -n 2; echo "status $?"'
shell 'trap "" PIPE; set -o pipefail; $P many/* | head -n 1; echo "status $?"'
rm -f int.fifo
mkfifo int.fifo
# Job control gives the background program SIGINT's default action, as in a terminal.
shell 'set -m; rm -f int.out; $P a big int.fifo b >int.out & pid=$!
    for _ in $(seq 100); do [ "$(wc -l <int.out)" -ge 2 ] && break; sleep 0.05; done
    cat int.out; kill -INT $pid; wait $pid; echo "status $?"'

# Files that the program itself writes are read at their turn: the file standard error
# appends to, digested after the messages before it (a FIFO that is slow to fill holds the
# run back meanwhile), and listed too.
rm -f slow.fifo
mkfifo slow.fifo
dp=$(printf p | "$gnu" | cut -c1-32)
dx=$(printf 'x\n' | "$gnu" | cut -c1-32)
db=$("$gnu" <big | cut -c1-32)
slowWriter='{ sleep 0.3; printf p >slow.fifo; } &'
shell "printf 'x\n' >log; $slowWriter (\$Q slow.fifo nosuch log big dir log 2>>log); echo \"status \$?\"; cat log"
printf '%s  slow.fifo\njunk\n%s  log\n%s  big\n' "$dp" "$dx" "$db" >log.list
shell "printf 'x\n' >log; $slowWriter (\$Q -w -c log.list 2>>log); echo \"status \$?\"; cat log"
shell "rm -f both; (\$Q a nosuch both big dir both >both 2>&1); cat both"
# A list that standard output or standard error writes to: the reports and messages written
# before each read of it are read back; it is read in blocks of its file system's size.
printf '%s  big\n%s  a\n%s  b\n%s  empty\n' "$db" $h $h $h >self.src
shell 'cp self.src self.list; $P --strict -c self.list >>self.list; echo "status $?"; cat self.list'
shell 'cp self.src self.list; $P -w -c self.list self.list >>self.list; echo "status $?"; cat self.list'
shell 'cp self.src self.list; $P -w -c - <self.list >>self.list; echo "status $?"; cat self.list'
shell 'cp self.src self.list; ($Q -c self.list 2>>self.list); echo "status $?"; cat self.list'
for i in $(seq 300); do echo "$h  a"; echo "$db  big"; done >self-long.src
shell 'cp self-long.src self.list; $P -c self.list >>self.list; echo "status $?"; cat self.list'
shell 'cp self-long.src self.list; $P -c --quiet self.list self.list >>self.list; echo "status $?"; cat self.list'
# Written over from its start (1<>), faster than it is read: what each read finds depends on
# how much of it the reads before took.
for i in $(seq 300); do echo "$h  n"; done >over.src
shell 'cp over.src over.list; ($Q -c over.list 1<>over.list 2>&1); echo "status $?"; cat over.list'
shell 'cp over.src over.list; ($Q -c - <over.list 1<>over.list 2>&1); echo "status $?"; cat over.list'

# Standard output with -z is line-buffered too, in blocks of its block size: written when a
# block is full, up to a line feed in a name, before a message, and at the end. Killed before
# the end, nothing is written; a listed file that standard output writes to holds what was
# written by its turn.
shell 'timeout 0.5 $P -z a big slow.fifo | od -c; echo done'
shell 'rm -f o; $P -z a o big >o; od -c o'
shell 'rm -f o; $P -z many/* o >o; cat o'
shell $'rm -f o; $P -z a \'new\nline\' o >o; cat o'
shell $'rm -f o; $P -z --tag a \'new\nline\' o big >o; cat o'
shell '$P -z a nosuch big 2>&1 | tr "\0" @'
# A name that ends where the block does: what its line feed sends.
printf 'q' >$'n\nlx'
EDGE=$(printf './%.0s' $(seq 229))$'n\nlx'
TAGEDGE=$(printf './%.0s' $(seq 44))$'n\nlx'
export EDGE TAGEDGE
shell 'rm -f o; $P -z $(printf "a %.0s" $(seq 100)) "$EDGE" o big >o; cat o'
shell 'rm -f o; $P -z --tag $(printf "a %.0s" $(seq 93)) "$TAGEDGE" o big >o; cat o'
# Every write error with its reason where the last write tells one.
shell '$P -z a big >/dev/full'
shell '$P -z a nosuch big >/dev/full'
shell '$P -z --help >/dev/full'
shell 'trap "" PIPE; $P -z many/* | head -c 1 >/dev/null'
shell 'set -o pipefail; $P -z many/* | head -c 1 >/dev/null; echo "status $?"'
shell 'trap "" PIPE; $P -c many.list | head -c 1 >/dev/null'

# A standard descriptor closed at the start stays out of reach of the names that would lead
# to it: they name no file.
printf '%s  /dev/stdin\n%s  a\n' "$d0" $h >closed.list
shell '$P /dev/stdin a <&-'
shell '$P /dev/fd/0 /proc/self/fd/0 a /dev/stdin <&-'
shell '$P -c closed.list <&-'
shell '$P -c --ignore-missing closed.list <&-'
shell '$P -c /dev/stdin <&-'
shell '$P -c - closed.list <&-'
shell '$P /dev/stderr nosuch 2>&-'
shell '$P /dev/fd/2 a 2>&-'
shell '$P /dev/stdout a >&-'
shell '$P a /dev/fd/1 /proc/self/fd/1 2>&1 >&-'
shell '$P many/* /dev/stdin big /dev/fd/0 a - <&- 2>&1'

# An ambiguous abbreviation lists the options in md5sum's order (--jobs, its own, left out).
shell "\$P --=x a 2>&1 | sed \"s/ '--jobs'//\""
shell "\$P --= a 2>&1 | sed \"s/ '--jobs'//\""

# Messages in a UTF-8 locale: printable characters stay as they are. The names of the
# pool below, in both locales; invalid and cut-short sequences among them.
perl -e '
    srand(17);
    my @pool = ("a", "Z", " ", "\x27", "\"", "\$", "#", "~", "{", "\t", "\n", "\x01", "\x7f",
                "\xc3\xa9", "\xc2\xa0", "\xe2\x80\xa8", "\xc2\x85", "\xf0\x9f\x98\x80",
                "\xcc\x81", "\xe2\x80\x8b", "\xff", "\xc3", "\xe2\x80", "\xed\xa0\x80");
    for my $i (1 .. 300) {
        my $name = "";
        $name .= $pool[int(rand(@pool))] for 1 .. 1 + int(rand(5));
        print $name, "\0";
    }
' >utf8.names
mapfile -d '' utf8Names <utf8.names
printf '%s  %s\n' $h 'liste-é' >'liste-é'
printf 'junk\n' >'junk-é'
for locale in C C.UTF-8; do
    export LC_ALL=$locale
    same /dev/null "${utf8Names[@]}"
    same /dev/null -c -w --strict 'junk-é' 'liste-é' 'nosuch-é' 'sp é'
    same /dev/null --t 'sp é'
    same /dev/null --bogus
done
export LC_ALL=C

# Memory. A list that names a file of 10 MiB under a limit of 60 MB of address space is
# checked as without it. Under tighter limits a run that cannot go on says "memory
# exhausted" and exits with 1; it is never killed. Waiting lines are bounded in bytes too:
# 24 names of 4 MiB under --jobs=8 take little more memory than one file after another.
perl -e 'print "900150983cd24fb0d6963f7d28e17f72  ", "x" x (10 << 20), "\n"' >ten-mib.list
if ! (ulimit -v 60000 && "$orv" --version >/dev/null 2>&1); then
    echo "SKIPPED: memory limits (orv-md5sum does not start under ulimit -v; a sanitizer build?)"
else
    shell '(ulimit -v 60000; $P -c ten-mib.list)'
    for limit in 20000 25000 30000 40000; do
        for jobs in 1 8 64; do
            cases=$((cases + 1))
            rc=0
            (ulimit -v $limit && exec "$orv" --jobs=$jobs -c ten-mib.list) >/dev/null \
                2>"$work/out/limit.err" || rc=$?
            last=$(tail -n 1 "$work/out/limit.err")
            if [ "$rc" -ne 1 ] || { [ "$last" != "$orv: memory exhausted" ] &&
                [ "$last" != "$orv: WARNING: 1 listed file could not be read" ]; }; then
                failures=$((failures + 1))
                echo "DIFFERENT under ulimit -v $limit --jobs=$jobs: status $rc, ${last:0:200}"
            fi
        done
    done
    perl -e 'for my $i (1 .. 24) { print "900150983cd24fb0d6963f7d28e17f72  ", chr(96 + $i) x (4 << 20), "\n" }' \
        >many-mib.list
    peak() { /usr/bin/time -f %M -o "$work/out/peak" "$@" >/dev/null 2>&1 || true; tail -n 1 "$work/out/peak"; }
    if [ -x /usr/bin/time ]; then
        cases=$((cases + 1))
        gnuPeak=$(peak "$gnu" -c many-mib.list)
        orvPeak=$(peak "$orv" --jobs=8 -c many-mib.list)
        if [ "$orvPeak" -gt $((gnuPeak + 32768)) ]; then
            failures=$((failures + 1))
            echo "DIFFERENT memory for 24 names of 4 MiB: md5sum $gnuPeak KiB, orv-md5sum --jobs=8 $orvPeak KiB"
        fi
    fi
fi

echo "$cases command lines compared, $failures differences"
[ "$failures" -eq 0 ]
