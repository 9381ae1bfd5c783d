#!/usr/bin/env python3
"""Turns keldata's table of VR facts (keldata/data/vr.table) into a C++ source file.

Run by the build:

    python3 tools/gen_vr_table.py INPUT.table OUTPUT.cc

The output defines the tables declared in keldata/libsrc/kelvrfacts.h:
  kelVRFacts[]      one row per standard VR, in the order of KelEVR (alphabetical),
                    each row checked against KelEVR at compile time
  kelVRByLetters[]  the VR of each pair of capital letters, for reading VRs from a file
  kelVRChars[256]   per byte, bit i set when the VR of KelEVR i allows that byte in a value
  kelVROldChars[]   the same under the older formats of dates and times
Any malformed line stops the build with a message naming the file and line.
Standard library only.
"""

import os
import re
import sys

import gentable

COLUMNS = ("vr", "class", "kind", "len", "width", "pad", "lead", "max", "chars", "cset", "old")
KINDS = ("multi", "single", "fixed", "stream", "seq")
TEXT_KINDS = ("multi", "single")
PADS = {"sp": "' '", "nul": "'\\0'", "-": "'\\0'"}
NAME_RE = re.compile(r"^[A-Z]{2}$")
CLASS_RE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
OLD_RE = re.compile(r"^(\[.+\]):([0-9]+)$")


class TableError(Exception):
    pass


def fail(where, message):
    return TableError("%s: %s" % (where, message))


class Row:
    __slots__ = ("name", "klass", "kind", "long_length", "width", "pad", "trim_leading",
                 "max_chars", "chars", "charset", "old_chars", "old_max", "where")


def char_set(text, where):
    """The byte values (0-255) that the class matches."""
    if not (text.startswith("[") and text.endswith("]")):
        raise fail(where, "a character class must be written [...], got %r" % text)
    try:
        pattern = re.compile(text)
    except re.error as e:
        raise fail(where, "bad character class %r: %s" % (text, e))
    chars = {b for b in range(256) if pattern.fullmatch(chr(b))}
    if not chars:
        raise fail(where, "character class %r allows nothing" % text)
    return chars


def number(text, where, what, limit):
    if not text.isdigit() or int(text) > limit:
        raise fail(where, "%s must be a number up to %d, got %r" % (what, limit, text))
    return int(text)


def parse_row(fields, where):
    f = dict(zip(COLUMNS, fields))
    r = Row()
    r.where = where
    r.name, r.klass, r.kind = f["vr"], f["class"], f["kind"]
    if not NAME_RE.match(r.name):
        raise fail(where, "a VR is two capital letters, got %r" % r.name)
    if not CLASS_RE.match(r.klass):
        raise fail(where, "malformed class name %r" % r.klass)
    if r.kind not in KINDS:
        raise fail(where, "kind must be one of %s, got %r" % (", ".join(KINDS), r.kind))
    if f["len"] not in ("2", "4"):
        raise fail(where, "len must be 2 or 4, got %r" % f["len"])
    r.long_length = f["len"] == "4"
    r.width = number(f["width"], where, "width", 8)
    if f["pad"] not in PADS:
        raise fail(where, "pad must be sp, nul or -, got %r" % f["pad"])
    r.pad = f["pad"]
    text = r.kind in TEXT_KINDS
    has_text_form = f["chars"] != "-"
    if text and not has_text_form:
        raise fail(where, "a text VR needs its characters")
    if text and (r.width != 1 or r.pad == "-"):
        raise fail(where, "a text VR has width 1 and a padding byte")
    if r.kind == "seq" and r.width != 0:
        raise fail(where, "a sequence has width 0")
    if r.kind in ("fixed", "stream") and r.width == 0:
        raise fail(where, "binary values have a width")
    if has_text_form:
        if f["lead"] not in ("trim", "keep"):
            raise fail(where, "lead must be trim or keep, got %r" % f["lead"])
        if f["cset"] not in ("yes", "no"):
            raise fail(where, "cset must be yes or no, got %r" % f["cset"])
        r.trim_leading = f["lead"] == "trim"
        r.max_chars = number(f["max"], where, "max", 0xFFFF)
        r.chars = char_set(f["chars"], where)
        r.charset = f["cset"] == "yes"
    else:
        for column in ("lead", "max", "cset", "old"):
            if f[column] != "-":
                raise fail(where, "%s is - for a VR without text form" % column)
        r.trim_leading, r.max_chars, r.chars, r.charset = False, 0, set(), False
    r.old_chars, r.old_max = r.chars, r.max_chars
    if f["old"] != "-":
        m = OLD_RE.match(f["old"])
        if not m:
            raise fail(where, "old must be CLASS:MAX or -, got %r" % f["old"])
        r.old_chars = r.chars | char_set(m.group(1), where)
        r.old_max = number(m.group(2), where, "old length", 0xFFFF)
    return r


def parse(path):
    rows = []
    for where, fields, _ in gentable.table_lines(path, TableError):
        if len(fields) != len(COLUMNS):
            raise fail(where, "expected %d columns (%s), got %d"
                       % (len(COLUMNS), " ".join(COLUMNS), len(fields)))
        rows.append(parse_row(fields, where))
    if not rows:
        raise fail(path, "no VRs")
    for a, b in zip(rows, rows[1:]):
        if a.name >= b.name:
            raise fail(b.where, "%s must come after %s (the rows follow KelEVR, which is "
                             "alphabetical)" % (b.name, a.name))
    if len(rows) > 64:
        raise fail(path, "more VRs than the 64 bits of a character mask")
    return rows


def flags(r):
    out = []
    if r.kind in TEXT_KINDS:
        out.append("KVF_Text")
    if r.kind == "single":
        out.append("KVF_SingleValue")
    if r.long_length:
        out.append("KVF_LongLength")
    if r.chars:
        out.append("KVF_TextForm")
    if r.trim_leading:
        out.append("KVF_TrimLeading")
    if r.charset:
        out.append("KVF_Charset")
    return " | ".join(out) if out else "0"


def max_length(r):
    """What KelVR::getMaxValueLength answers: characters of text, bytes of a fixed value."""
    if r.kind in TEXT_KINDS:
        return r.max_chars
    return r.width if r.kind == "fixed" else 0


def masks(rows, attr):
    out = []
    for b in range(256):
        m = 0
        for i, r in enumerate(rows):
            if b in getattr(r, attr):
                m |= 1 << i
        out.append(m)
    return out


def emit_masks(w, name, values):
    w("const std::uint64_t %s[256] = {\n" % name)
    for start in range(0, 256, 4):
        w(" ".join("0x%016Xu," % v for v in values[start:start + 4]) + "\n")
    w("};\n\n")


def emit(rows, source_name):
    out = []
    w = out.append
    w("// Generated by tools/gen_vr_table.py from %s; do not edit.\n" % source_name)
    w("// Rows: name, flags, width, padding, maximum length, maximum characters (now, old).\n")
    w('#include "kelvrfacts.h"\n\n')
    # The row of a VR is its KelEVR value; the declaration's size catches a missing row.
    for i, r in enumerate(rows):
        w('static_assert(EVR_%s == %d, "the rows of %s follow KelEVR");\n' % (r.name, i, source_name))
    w("\nconst KelVRFacts kelVRFacts[] = {\n")
    for r in rows:
        w('    {"%s", %s, %d, %s, %d, %d, %d}, // %s\n'
          % (r.name, flags(r), r.width, PADS[r.pad], max_length(r), r.max_chars, r.old_max,
             r.klass))
    w("};\n\n")
    # The VR of two capital letters, at 26 * (first - 'A') + (second - 'A'); 0xFF for none.
    by_letters = [0xFF] * (26 * 26)
    for i, r in enumerate(rows):
        by_letters[26 * (ord(r.name[0]) - 65) + ord(r.name[1]) - 65] = i
    w("const unsigned char kelVRByLetters[26 * 26] = {\n")
    for start in range(0, len(by_letters), 26):
        w(",".join(str(v) for v in by_letters[start:start + 26]) + ",\n")
    w("};\n\n")
    emit_masks(w, "kelVRChars", masks(rows, "chars"))
    emit_masks(w, "kelVROldChars", masks(rows, "old_chars"))
    return "".join(out)


def main(argv):
    return gentable.run(argv, "INPUT.table OUTPUT.cc",
                        lambda source: emit(parse(source), os.path.basename(source)), TableError)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
