#!/usr/bin/env bash
# orv-md5sum as a user meets it: installed, `man orv-md5sum` shows its page; --help names every
# option that md5sum --help names; --version gives the version and the licence line; a bad
# --jobs is refused; results come out while a later file is still being read.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
export LC_ALL=C

build=${ORV_BUILD_RELEASE:-$root/build/release}
work_dir

cmake --install "$build" --prefix "$work/prefix" >/dev/null
orv=$work/prefix/bin/orv-md5sum
[ -x "$orv" ] || fail "orv-md5sum was not installed into bin/"
page=$work/prefix/share/man/man1/orv-md5sum.1
[ -f "$page" ] || fail "orv-md5sum.1 was not installed into share/man/man1"
MANPATH=$work/prefix/share/man MANWIDTH=80 man orv-md5sum 2>"$work/man.err" >"$work/man.txt" ||
    fail "man orv-md5sum: $(cat "$work/man.err")"
grep -q -- '--jobs=' "$work/man.txt" || fail "the man page does not show --jobs"
if [ -s "$work/man.err" ]; then fail "man warns: $(cat "$work/man.err")"; fi

"$orv" --help >"$work/help.txt"
for option in $(md5sum --help | grep -o -E -- '--[a-z-]+|(^|[ ,])-[a-z]\b' | tr -d ' ,' | sort -u); do
    grep -q -E -- "(^|[ ,])$option([ ,=]|$)" "$work/help.txt" || fail "--help does not name $option"
done
"$orv" --version >"$work/version.txt"
version=$(project_version)
# The first line compared as a whole, with no pipeline whose status pipefail would weigh.
[ "$(head -n 1 "$work/version.txt")" = "orv-md5sum (orv_util) $version" ] ||
    fail "--version does not start with the version: $(head -n 1 "$work/version.txt")"
grep -q -F 'Copyright (c) the orv_util authors' "$work/version.txt" || fail "--version lacks the copyright"
grep -q 'License MIT' "$work/version.txt" || fail "--version lacks the licence line"
for jobs in 0 x 257 ''; do
    rc=0
    "$orv" --jobs="$jobs" /dev/null >/dev/null 2>"$work/jobs.err" || rc=$?
    [ "$rc" -eq 1 ] && grep -q 'invalid number of jobs' "$work/jobs.err" ||
        fail "--jobs=$jobs is not refused with a message and status 1"
done
[ "$("$orv" --jobs=256 /dev/null /dev/null | wc -l)" -eq 2 ] || fail "--jobs=256 fails"
# Results come out as soon as everything before them is done, even while a later file takes
# long: here a pipe that stays silent until the earlier results have been seen.
mkfifo "$work/fifo"
printf 'abc' >"$work/a"
"$orv" --jobs=4 "$work/a" "$work/nosuch" "$work/fifo" >"$work/early.out" 2>"$work/early.err" &
pid=$!
for _ in $(seq 50); do
    [ -s "$work/early.err" ] && break
    sleep 0.1
done
grep -q 'nosuch' "$work/early.err" || { kill "$pid"; fail "a message waited for a later file"; }
printf 'x' >"$work/fifo"
wait "$pid" || true
[ "$(wc -l <"$work/early.out")" -eq 2 ] || fail "the digests did not all come out"
# The same when checking a list that arrives slowly through a pipe.
mkfifo "$work/list"
"$orv" --jobs=4 -c "$work/list" >"$work/early.out" 2>"$work/early.err" &
pid=$!
exec 9>"$work/list"
printf '900150983cd24fb0d6963f7d28e17f72  %s\n' "$work/nosuch" >&9
for _ in $(seq 50); do
    [ -s "$work/early.err" ] && break
    sleep 0.1
done
grep -q 'nosuch' "$work/early.err" || { exec 9>&-; kill "$pid"; fail "a check waited for more of the list"; }
printf '900150983cd24fb0d6963f7d28e17f72  %s\n' "$work/a" >&9
exec 9>&-
wait "$pid" || true
grep -q ': OK$' "$work/early.out" || fail "the list read through a pipe was not checked"
if command -v python3 >/dev/null; then
    # On a terminal, each line as soon as it is known.
    python3 - "$orv" "$work" <<'PY' || fail "a line on a terminal waited for a later file"
import os, pty, select, sys, time
orv, work = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.execv(orv, [orv, "--jobs=4", work + "/a", work + "/fifo"])
ready, _, _ = select.select([fd], [], [], 5)
seen = os.read(fd, 1000) if ready else b""
writer = os.open(work + "/fifo", os.O_WRONLY)
os.write(writer, b"x")
os.close(writer)
os.waitpid(pid, 0)
sys.exit(0 if seen.startswith(b"900150983cd24fb0d6963f7d28e17f72") else 1)
PY
fi
echo "orv-md5sum: installed with its man page; --help names every option; --version ok"
