"""What the table generators of the build share: one table in, one C++ source out.

A generator reads its table with table_lines and calls run(argv, usage, make, error) from its
main: make(source) returns the text of the output; an error it raises stops the build with its
message. The output is written whole or not at all, so that an interrupted build never leaves
half a source behind. Standard library only.
"""

import os
import sys


def table_lines(path, error):
    """(where, fields, line) for each line of a table of blank-separated columns that is neither
    empty nor a comment (#); where is "path:number". error(message) is raised when the file
    cannot be read."""
    try:
        with open(path, encoding="ascii") as f:
            lines = f.read().split("\n")
    except (OSError, UnicodeDecodeError) as e:
        raise error("%s: cannot read: %s" % (path, e))
    for number, line in enumerate(lines, 1):
        text = line.strip()
        if text and not text.startswith("#"):
            yield "%s:%d" % (path, number), text.split(), line


def run(argv, usage, make, error):
    name = os.path.basename(argv[0])
    if len(argv) != 3:
        sys.stderr.write("usage: %s %s\n" % (name, usage))
        return 2
    source, output = argv[1], argv[2]
    try:
        text = make(source)
    except error as e:
        sys.stderr.write("%s: error: %s\n" % (name, e))
        return 1
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    os.replace(tmp, output)
    return 0
