"""One run of the generator: read and check the tables, then write every output that changed and
remove what an earlier run wrote and this one no longer makes."""

import argparse
import os
import sys

from . import cpp, elements
from .check import check_dictionary, resolve
from .dictionary import Dictionary
from .emit_layout import layout_header, layout_source
from .emit_module import gen_module_header, gen_module_source
from .emit_object import gen_object_header, gen_object_source
from .emit_sequence import gen_header, gen_source
from .emit_tables import (gen_object_classes_table, gen_rows_table, gen_sequence_classes_table,
                          gen_sequence_test_source, gen_umbrella, sequence_test_stems)
from .errors import Errors, SchemaError
from .model import Schema
from .parse import parse_file

USAGE = """Generates the plexra sequence, item layout and object classes from the schema tables.

For every sequence class, every shared item layout, every module class and every object class
the generator writes
include/plexra/<file>.h and src/<file>.cc into the output directory, plus the umbrella header
include/plexra/plexra.h, the private src/lumrowstrings.h and .cc (the VM and type strings the code
passes) and, for the tests, testsupport/plexra_schema_rows.inc, plexra_sequence_classes.inc,
plexra_object_classes.inc and one sequence test source per schema file (testsupport/
sequence_tables/<schema file>.cc). Files an earlier run wrote that this run does not make are
removed.

--list-outputs prints the files a run would write (one per line) and writes nothing. A malformed
table, or a row that disagrees with keldata's data dictionary, stops the generator with
"file:line: error: ..." messages and exit status 1.
"""

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The subdirectories of the output directory that belong to the generator alone.
OWNED_DIRS = ('include', 'src', 'testsupport')


def load(schema_dir, display_root, dictionary_path, vr_table):
    elements.load(vr_table)
    dictionary = Dictionary(dictionary_path)
    errors = Errors()
    schema = Schema()
    files = sorted(f for f in os.listdir(schema_dir) if f.endswith('.schema'))
    if not files:
        raise SchemaError('%s: error: no .schema files' % schema_dir)
    for name in files:
        path = os.path.join(schema_dir, name)
        display = os.path.relpath(path, display_root) if display_root else path
        parse_file(path, display, errors, schema)
    errors.raise_if_any()
    resolve(schema, errors)
    check_dictionary(schema, dictionary, errors)
    errors.raise_if_any()
    return schema


def outputs(schema, out_dir, include_dir):
    """Every file of a run: path -> a function making its text."""
    files = {}

    def umbrella():
        handwritten = sorted(f for f in os.listdir(include_dir) if f.endswith('.h') and f != 'plexra.h')
        return gen_umbrella(handwritten, schema)

    def add(parts, make):
        files[os.path.join(out_dir, *parts)] = make

    for seq in schema.sequences:
        add(('include', 'plexra', seq.file + '.h'), lambda s=seq: gen_header(s))
        add(('src', seq.file + '.cc'), lambda s=seq: gen_source(s))
    for layout in schema.layouts:
        if layout.owner is None:
            add(('include', 'plexra', layout.file + '.h'), lambda l=layout: layout_header(l))
            add(('src', layout.file + '.cc'), lambda l=layout: layout_source(l))
    for base in schema.module_classes:
        add(('include', 'plexra', base.file + '.h'), lambda b=base: gen_module_header(b))
        add(('src', base.file + '.cc'), lambda b=base: gen_module_source(b))
    for obj in schema.objects:
        add(('include', 'plexra', obj.file + '.h'), lambda o=obj: gen_object_header(o))
        add(('src', obj.file + '.cc'), lambda o=obj: gen_object_source(o))
    add(('include', 'plexra', 'plexra.h'), umbrella)
    strings = set()
    for layout in schema.layouts:
        strings |= cpp.strings_of(layout.rows)
    for obj in schema.objects:
        strings |= cpp.strings_of(obj.rows)
    add(('src', cpp.STRINGS_HEADER), lambda: cpp.strings_header(strings))
    add(('src', 'lumrowstrings.cc'), lambda: cpp.strings_source(strings))
    add(('testsupport', 'plexra_schema_rows.inc'), lambda: gen_rows_table(schema))
    add(('testsupport', 'plexra_sequence_classes.inc'), lambda: gen_sequence_classes_table(schema))
    add(('testsupport', 'plexra_object_classes.inc'), lambda: gen_object_classes_table(schema))
    for stem in sequence_test_stems(schema):
        add(('testsupport', 'sequence_tables', stem + '.cc'), lambda s=stem: gen_sequence_test_source(schema, s))
    return files


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def remove_stale(out_dir, keep):
    """Removes the files under the generator's own directories that this run does not make."""
    keep = {os.path.abspath(p) for p in keep}
    for sub in OWNED_DIRS:
        for top, _, names in os.walk(os.path.join(out_dir, sub)):
            for name in names:
                path = os.path.abspath(os.path.join(top, name))
                if path not in keep:
                    os.remove(path)


def handwritten_conflicts(schema, include_dir):
    """A hand-written item class without its header, or a generated header named like a hand-written one."""
    out = ['%s:%d: error: %s is written by hand but %s/%s.h does not exist'
           % (layout.where + (layout.cls, include_dir, layout.file))
           for layout in schema.handwritten_layouts
           if not os.path.exists(os.path.join(include_dir, layout.file + '.h'))]
    generated = ([(s.where, s.cls, s.file) for s in schema.sequences]
                 + [(l.where, l.cls, l.file) for l in schema.layouts if l.owner is None]
                 + [(b.where, b.cls, b.file) for b in schema.module_classes]
                 + [(o.where, o.cls, o.file) for o in schema.objects])
    out += ['%s:%d: error: %s would be generated as %s.h, which %s already holds by hand'
            % (where + (cls, file, include_dir))
            for where, cls, file in generated if os.path.exists(os.path.join(include_dir, file + '.h'))]
    return out


def main(argv):
    parser = argparse.ArgumentParser(description=USAGE.split('\n')[0], epilog=USAGE,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--schema-dir', required=True)
    parser.add_argument('--include-dir', required=True, help='the hand-written public headers')
    parser.add_argument('--out-dir', required=True)
    parser.add_argument('--source-root', default=None, help='file names in messages are relative to it')
    parser.add_argument('--dictionary', default=os.path.join(REPO, 'keldata', 'data', 'dicom.dic'),
                        help="keldata's data dictionary, which every row must agree with")
    parser.add_argument('--vr-table', default=os.path.join(REPO, 'keldata', 'data', 'vr.table'),
                        help="keldata's VR table: the element class of each VR")
    parser.add_argument('--list-outputs', action='store_true')
    args = parser.parse_args(argv)
    root = args.source_root or REPO
    try:
        schema = load(args.schema_dir, root, args.dictionary, args.vr_table)
    except SchemaError as e:
        print(e, file=sys.stderr)
        return 1
    conflicts = handwritten_conflicts(schema, args.include_dir)
    if conflicts:
        print('\n'.join(conflicts), file=sys.stderr)
        return 1
    files = outputs(schema, args.out_dir, args.include_dir)
    if args.list_outputs:
        for path in sorted(files):
            print(path)
        return 0
    for path, make in files.items():
        write_if_changed(path, make())
    remove_stale(args.out_dir, files)
    return 0
