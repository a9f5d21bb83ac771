#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/.

The seeds are small hand-made programs and messages; the fuzzer grows its own corpus from them
in a copy (CI never adds to the committed one). Run from anywhere: ./make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as out:
        out.write(data)


# --- md5_differential: byte 0 is the number of cuts, then pairs of bytes say where -----------
write("md5_differential", "empty", b"")
write("md5_differential", "abc-whole", b"\x00abc")
write("md5_differential", "block-boundaries",
      bytes([3, 0, 55, 0, 64, 0, 120]) + bytes(range(256))[:121])
write("md5_differential", "many-small-pieces",
      bytes([15] + [0, 1, 0, 2, 0, 3, 0, 63, 0, 64, 0, 65, 0, 127, 0, 128] + [0] * 14)
      + b"The quick brown fox jumps over the lazy dog" * 4)

# --- notify_graph: operations chosen by byte % 38 (the default weights), then their bytes ----
WEIGHTS = [3, 3, 3, 6, 3, 4, 3, 2, 2, 2, 2, 1, 2, 1, 1]
OPS = ["create-source", "create-observer", "create-lazy", "attach", "detach", "post-default",
       "post-tagged", "update-later", "block", "unblock", "destroy", "set-depth", "refresh",
       "misuse", "set-flags"]


def op(name, *operands):
    index = OPS.index(name)
    return bytes([sum(WEIGHTS[:index])] + list(operands))


def pick(n):  # a node picked by position among the live ones (two bytes)
    return [0, n]


QUIET = 255  # a hook byte that makes the hook do nothing

write("notify_graph", "chain-and-post",
      op("create-source") + op("create-lazy", 0) + op("create-lazy", 0) + op("create-observer", 0)
      + op("attach", *pick(0), *pick(1)) + op("attach", *pick(1), *pick(2))
      + op("attach", *pick(2), *pick(3)) + op("post-default", *pick(0), QUIET, QUIET, QUIET)
      + op("refresh", *pick(2), QUIET))
write("notify_graph", "blocked-wave",
      op("create-source") + op("create-observer", 0) + op("attach", *pick(0), *pick(1))
      + op("block") + op("post-tagged", *pick(0)) + op("post-default", *pick(0))
      + op("post-tagged", *pick(0)) + op("unblock", QUIET) + op("unblock"))
write("notify_graph", "cycle-and-misuse",
      op("create-lazy", 0) + op("create-lazy", 0) + op("attach", *pick(0), *pick(1))
      + op("attach", *pick(1), *pick(0)) + op("attach", *pick(0), *pick(0))
      + op("create-source") + op("misuse", *pick(2), 1) + op("misuse", *pick(2), 0, *pick(0)))
write("notify_graph", "destroy-with-observers",
      op("create-source") + op("create-observer", 0x18) + op("create-observer", 0)
      + op("attach", *pick(0), *pick(1)) + op("attach", *pick(0), *pick(2))
      + op("set-depth", *pick(0), 25) + op("post-default", *pick(0), QUIET, QUIET)
      + op("destroy", *pick(0)))
# Regression: a lazy object with observers attached to itself must be rejected as a cycle.
write("notify_graph", "regression-self-attach",
      op("create-lazy", 0) + op("create-lazy", 0) + op("create-observer", 0)
      + op("attach", *pick(0), *pick(2)) + op("attach", *pick(0), *pick(1))
      + op("attach", *pick(0), *pick(0)))
write("notify_graph", "hooks-act", (op("create-source") + op("create-lazy", 0)
                                    + op("attach", *pick(0), *pick(1))
                                    + op("post-default", *pick(0), 5, 20)) * 3)

# --- values_print: byte 0 the indent (byte % 12 - 2), then operations ------------------------


def text(s):
    return bytes([len(s)]) + s


def prop(kind, name, payload=b""):
    return bytes([kind]) + text(name) + payload


write("values_print", "mixed", bytes([4]) + prop(0, b"a") + prop(1, b"b", text(b"two"))
      + prop(3, b"B", struct.pack("<q", -42)) + prop(5, b"x", struct.pack("<d", 0.1))
      + prop(6, b"", b"\x01") + prop(4, b"\xff", struct.pack("<H", 65535)))
write("values_print", "replace-and-remove", bytes([2]) + prop(1, b"k", text(b"old"))
      + prop(1, b"k", text(b"new")) + prop(7, b"gone") + prop(1, b"gone", text(b""))
      + prop(7, b"gone"))
write("values_print", "negative-indent", bytes([0]) + prop(5, b"inf",
                                                         struct.pack("<d", float("inf"))))
write("values_print", "odd-bytes", bytes([3]) + prop(1, b"a\x00b", text(b"line\nbreak"))
      + prop(5, b"nan", struct.pack("<d", float("nan"))) + prop(5, b"-0", struct.pack("<d", -0.0)))

# --- typed_graph: operations chosen by byte % 12, then their bytes ----------------------------
# 0-2 set a value (node, keep?, value), 3 add a computed value (condition, count and nodes read
# when even, count and nodes read when odd, modulo), 4 drop the last one, 5 a new formula
# (index, formula), 6 a fixed value (index, value), 7 move (node), 8 effect (node),
# 9 observer (node), 10 drop a watcher (which), 11 open (even) or close (odd) a batch.
TYPED_CHAIN = bytes([3, 0, 1, 1, 1, 2, 3,   # n5 over v0, v1, v2
                     3, 5, 1, 0, 1, 5, 1,   # n6 over n5 and v0
                     8, 6, 9, 5,            # an effect on n6, an observer on n5
                     0, 0, 1, 5, 0, 0, 1, 14, 0, 0, 1, 3, 0, 0, 0])
write("typed_graph", "chain", TYPED_CHAIN)
write("typed_graph", "batch", TYPED_CHAIN + bytes([11, 0, 0, 1, 1, 8, 5, 0, 2, 0, 0, 1,
                                                   0, 1, 1, 1, 11, 1]))
write("typed_graph", "moves-and-fixed", TYPED_CHAIN + bytes([7, 0, 7, 5, 6, 0, 4, 0, 0, 1, 9,
                                                             10, 0, 4, 0, 0, 1, 2]))

# --- md5sum_check: lines of checksum lists -----------------------------------------------------
HEX = b"900150983cd24fb0d6963f7d28e17f72"
write("md5sum_check", "both-forms", HEX + b"  abc\n" + HEX + b" *bin\nMD5 (tagged) = " + HEX + b"\n")
write("md5sum_check", "escaped", b"\\" + HEX + b"  a\\\\b\\nc\n\\MD5 (x\\ry) = " + HEX.upper()
      + b"\r\n")
write("md5sum_check", "malformed", b"# comment\n\n   \t\n" + HEX[:31] + b"  short\n\\" + HEX
      + b"  bad\\q\nMD5 (no digest) =\nMD5(" + HEX + b"\n" + HEX + b"\tname\n")
