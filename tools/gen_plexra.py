#!/usr/bin/env python3
"""Generates the plexra sequence classes from the schema tables under plexra/schema/.

The table format is described in plexra/schema/README.md. For every sequence class the
generator writes include/plexra/<file>.h and src/<file>.cc into the output directory, plus the
umbrella header include/plexra/plexra.h (every hand-written and generated public header) and
testsupport/plexra_schema_rows.inc (one entry per schema row, for the dictionary test).

    gen_plexra.py --schema-dir DIR --include-dir DIR --out-dir DIR [--list-outputs]

--list-outputs prints the files a run would write (one per line) and writes nothing. A malformed
table stops the generator with "file:line: error: ..." messages and exit status 1.
"""

import argparse
import os
import re
import sys

# --------------------------------------------------------------------------------------------
# Element classes: what the VR column of a row may name, and the accessor forms each one gets.
# --------------------------------------------------------------------------------------------


class Element:
    """An element class of keldata with the accessor forms of its attributes."""

    def __init__(self, vr, cls, check=None, numeric=None, number=None, binary=None, ref=False,
                 dict_vrs=None):
        self.vr = vr              # the VR written into the schema row table for the dictionary test
        self.cls = cls            # keldata class of the member
        self.check = check        # arguments of the text setter's check, None: no text accessors
        self.numeric = numeric    # (type, getter) of the extra numeric getter of DS and IS
        self.number = number      # (type, getter, putter) of the binary number VRs
        self.binary = binary      # (type, getter, putter) of OB and OW
        self.ref = ref            # reference getter pair only (pixel data)
        self.dict_vrs = dict_vrs or [vr]

    @property
    def text(self):
        return self.check is not None


def _text(vr, cls, check):
    return Element(vr, cls, check=check)


ELEMENTS = {e.vr: e for e in [
    _text('AE', 'KelApplicationEntity', 'vm'),
    _text('AS', 'KelAgeString', 'vm'),
    _text('AT', 'KelAttributeTag', 'vm'),
    _text('CS', 'KelCodeString', 'vm'),
    _text('DA', 'KelDate', 'vm,false'),
    _text('DT', 'KelDateTime', 'vm'),
    Element('DS', 'KelDecimalString', check='vm', numeric=('double', 'getFloat64')),
    Element('IS', 'KelIntegerString', check='vm', numeric=('int', 'getSint32')),
    _text('LO', 'KelLongString', 'vm,""'),
    _text('LT', 'KelLongText', '""'),
    _text('PN', 'KelPersonName', 'vm,""'),
    _text('SH', 'KelShortString', 'vm,""'),
    _text('ST', 'KelShortText', '""'),
    _text('TM', 'KelTime', 'vm,false'),
    _text('UC', 'KelUnlimitedCharacters', 'vm,""'),
    _text('UI', 'KelUniqueIdentifier', 'vm'),
    _text('UR', 'KelUniversalResourceIdentifierOrLocator', ''),
    _text('UT', 'KelUnlimitedText', '""'),
    Element('FD', 'KelFloatingPointDouble', number=('double', 'getFloat64', 'putFloat64')),
    Element('FL', 'KelFloatingPointSingle', number=('float', 'getFloat32', 'putFloat32')),
    Element('SL', 'KelSignedLong', number=('int', 'getSint32', 'putSint32')),
    Element('SS', 'KelSignedShort', number=('short', 'getSint16', 'putSint16')),
    Element('UL', 'KelUnsignedLong', number=('unsigned int', 'getUint32', 'putUint32')),
    Element('US', 'KelUnsignedShort', number=('unsigned short', 'getUint16', 'putUint16')),
    Element('OB', 'KelOtherByteOtherWord', binary=('unsigned char', 'getUint8Array', 'putUint8Array'),
            dict_vrs=['OB', 'ox']),
    Element('OW', 'KelOtherByteOtherWord', binary=('unsigned short', 'getUint16Array', 'putUint16Array'),
            dict_vrs=['OW', 'ox', 'lt', 'uw']),
    Element('PX', 'KelPixelData', ref=True, dict_vrs=['OB', 'OW', 'ox']),
]}

# The element class column also accepts the keldata class name where it is unambiguous.
for _e in list(ELEMENTS.values()):
    if _e.cls != 'KelOtherByteOtherWord':
        ELEMENTS.setdefault(_e.cls, _e)

TYPES = {'1', '1C', '2', '2C', '3'}
HANDWRITTEN = 'handwritten'   # the item column of a sequence class written by hand
VM_RE = re.compile(r'^(\d+)(-(\d+|n|\d+n))?$')
TAG_RE = re.compile(r'^\(([0-9A-Fa-f]{4}),([0-9A-Fa-f]{4})\)$')
NAME_RE = re.compile(r'^[A-Za-z][A-Za-z0-9]*$')
CLASS_RE = re.compile(r'^Lum[A-Za-z0-9]+Sequence(In[A-Za-z0-9]+Module)?$')
ACCESS_FLAGS = {'none', '+vector', '-vector', '-numeric', '-setter'}
SEQUENCE_OPTIONS = {'file', 'keyword', 'module'}
MODULE_OPTIONS = {'level', 'gates', 'optional'}
LEVELS = {'patient', 'study', 'series', 'own'}


class SchemaError(Exception):
    pass


class Errors:
    def __init__(self):
        self.messages = []

    def add(self, where, message):
        self.messages.append('%s:%d: error: %s' % (where[0], where[1], message))


# --------------------------------------------------------------------------------------------
# The model
# --------------------------------------------------------------------------------------------


class Row:
    """One attribute of an item: an element member or a nested sequence member."""

    def __init__(self, where, keyword, tag, cls, vm, type_, access):
        self.where = where
        self.keyword = keyword
        self.tag = tag
        self.cls = cls
        self.vm = vm
        self.type = type_
        self.access = access
        self.element = ELEMENTS.get(cls)
        self.sequence = None      # the nested Sequence, once resolved

    @property
    def is_sequence(self):
        return self.element is None

    def forms(self):
        """The accessor forms of an element row: a set of names."""
        e = self.element
        if 'none' in self.access:
            return set()
        forms = set()
        if e.text:
            forms.add('text')
            if '-setter' not in self.access:
                forms.add('setter')
        if e.numeric and '-numeric' not in self.access:
            forms.add('numeric')
        if e.vr == 'DS' and ('+vector' in self.access or (self.vm != '1' and '-vector' not in self.access)):
            forms.add('vector')
        if e.number:
            forms.add('number')
            if '-setter' not in self.access:
                forms.add('numbersetter')
        if e.binary:
            forms.add('binary')
            if '-setter' not in self.access:
                forms.add('binarysetter')
        if e.ref:
            forms.add('ref')
        return forms


class Include:
    def __init__(self, where, item, without):
        self.where = where
        self.item = item
        self.without = without


class ItemLayout:
    def __init__(self, where, name, doc):
        self.where = where
        self.name = name
        self.doc = doc
        self.entries = []         # Row or Include, in table order
        self.rows = None          # resolved rows


class Sequence:
    def __init__(self, where, cls, tag, item_name, options, doc):
        self.where = where
        self.cls = cls
        self.tag = tag
        self.item_name = item_name
        self.options = options
        self.doc = doc
        self.layout = None
        self.own_layout = None    # the item layout of a class with rows of its own
        m = re.match(r'^Lum(.+?Sequence)(In[A-Za-z0-9]+Module)?$', cls)
        self.keyword = options.get('keyword') or (m.group(1) if m else cls)
        self.module = options.get('module') or self.keyword
        self.file = options.get('file') or cls.lower()
        # A class written by hand (a behaviour no table can carry): known to the tables for
        # nesting and checks, but not generated.
        self.handwritten = item_name == HANDWRITTEN

    @property
    def rows(self):
        return self.layout.rows


class Module:
    """A module table of an object class (rows as in items; not generated yet)."""

    def __init__(self, where, name, options, doc):
        self.where = where
        self.name = name
        self.options = options
        self.doc = doc
        self.entries = []


# --------------------------------------------------------------------------------------------
# Parsing
# --------------------------------------------------------------------------------------------


def parse_tag(text, where, errors):
    m = TAG_RE.match(text)
    if not m:
        errors.add(where, "malformed tag '%s' (expected (gggg,eeee))" % text)
        return None
    return (int(m.group(1), 16), int(m.group(2), 16))


def parse_options(tokens, allowed, where, errors):
    options = {}
    for token in tokens:
        key, _, value = token.partition('=')
        if key not in allowed:
            errors.add(where, "unknown option '%s'" % token)
        elif key in options:
            errors.add(where, "option '%s' given twice" % key)
        else:
            options[key] = value if value else True
    return options


def parse_row(tokens, where, errors):
    if tokens[0] == 'include':
        if len(tokens) == 2:
            return Include(where, tokens[1], [])
        if len(tokens) == 4 and tokens[2] == 'without':
            return Include(where, tokens[1], [k for k in tokens[3].split(',') if k])
        errors.add(where, 'malformed include (expected: include ITEM [without KEYWORD,...])')
        return None
    if len(tokens) not in (5, 6):
        errors.add(where, 'a row has 5 or 6 columns: keyword tag class vm type [access] (found %d)'
                   % len(tokens))
        return None
    keyword, tag_text, cls, vm, type_ = tokens[:5]
    access = set(tokens[5].split(',')) if len(tokens) == 6 else set()
    ok = True
    if not NAME_RE.match(keyword):
        errors.add(where, "malformed keyword '%s'" % keyword)
        ok = False
    tag = parse_tag(tag_text, where, errors)
    if cls not in ELEMENTS and not CLASS_RE.match(cls):
        errors.add(where, "unknown element class or VR '%s'" % cls)
        ok = False
    if not VM_RE.match(vm):
        errors.add(where, "malformed VM '%s'" % vm)
        ok = False
    if type_ not in TYPES:
        errors.add(where, "unknown type '%s' (one of %s)" % (type_, ', '.join(sorted(TYPES))))
        ok = False
    for flag in access - ACCESS_FLAGS:
        errors.add(where, "unknown accessor override '%s' (one of %s)" % (flag, ', '.join(sorted(ACCESS_FLAGS))))
        ok = False
    if not ok or tag is None:
        return None
    row = Row(where, keyword, tag, cls, vm, type_, access)
    if row.is_sequence and access:
        errors.add(where, 'a nested sequence row takes no accessor override')
    elif row.element and ('+vector' in access or '-vector' in access) and row.element.vr != 'DS':
        errors.add(where, 'only decimal string rows have a vector getter')
    return row


def parse_file(path, display, errors, schema):
    with open(path, encoding='utf-8') as f:
        lines = f.read().splitlines()
    doc = []
    block = None
    for number, raw in enumerate(lines, 1):
        where = (display, number)
        stripped = raw.strip()
        if stripped.startswith('##'):
            doc.append(stripped[2:].strip())
            continue
        line = raw.split('#', 1)[0].rstrip()
        if not line.strip():
            continue
        tokens = line.split()
        if raw[0] in ' \t':
            if block is None:
                errors.add(where, 'an indented row outside an item, sequence or module block')
            elif isinstance(block, Sequence):
                errors.add(where, '%s uses item %s and takes no rows of its own' % (block.cls, block.item_name))
            else:
                row = parse_row(tokens, where, errors)
                if row is not None:
                    block.entries.append(row)
            continue
        kind = tokens[0]
        block_doc, doc = ' '.join(doc), []
        if kind == 'item':
            if len(tokens) != 2 or not NAME_RE.match(tokens[1]):
                errors.add(where, 'malformed item header (expected: item NAME)')
                block = None
                continue
            block = ItemLayout(where, tokens[1], block_doc)
            schema.items.append(block)
        elif kind == 'sequence':
            if len(tokens) < 3:
                errors.add(where, 'malformed sequence header (expected: sequence CLASS TAG [ITEM] [option=value ...])')
                block = None
                continue
            cls = tokens[1]
            if not CLASS_RE.match(cls):
                errors.add(where, "malformed sequence class name '%s' (Lum<Keyword>Sequence[In<Module>Module])" % cls)
            tag = parse_tag(tokens[2], where, errors)
            rest = tokens[3:]
            item_name = None
            if rest and '=' not in rest[0]:
                item_name = rest[0]
                rest = rest[1:]
            options = parse_options(rest, SEQUENCE_OPTIONS, where, errors)
            block = Sequence(where, cls, tag, item_name, options, block_doc)
            schema.sequences.append(block)
            if item_name is None:
                # The class has an item layout of its own: the indented rows that follow.
                block.own_layout = ItemLayout(where, cls + '::Item', block_doc)
                block = block.own_layout
        elif kind == 'module':
            if len(tokens) < 2 or not NAME_RE.match(tokens[1]):
                errors.add(where, 'malformed module header (expected: module NAME [option=value ...])')
                block = None
                continue
            options = parse_options(tokens[2:], MODULE_OPTIONS, where, errors)
            if 'level' in options and options['level'] not in LEVELS:
                errors.add(where, "unknown level '%s' (one of %s)" % (options['level'], ', '.join(sorted(LEVELS))))
            block = Module(where, tokens[1], options, block_doc)
            schema.modules.append(block)
        else:
            errors.add(where, "unknown block '%s' (item, sequence or module)" % kind)
            block = None


class Schema:
    def __init__(self):
        self.items = []
        self.sequences = []
        self.modules = []


# --------------------------------------------------------------------------------------------
# Checking and resolving
# --------------------------------------------------------------------------------------------


def resolve(schema, errors):
    layouts = {}
    for item in schema.items:
        if item.name in layouts:
            errors.add(item.where, "item '%s' defined twice (first at %s:%d)"
                       % ((item.name,) + layouts[item.name].where))
        else:
            layouts[item.name] = item

    classes = {}
    files = {}
    for seq in schema.sequences:
        if seq.cls in classes:
            errors.add(seq.where, "duplicate class name '%s' (first at %s:%d)" % ((seq.cls,) + classes[seq.cls].where))
            continue
        classes[seq.cls] = seq
        if seq.file in files:
            errors.add(seq.where, "file name '%s' already used by %s" % (seq.file, files[seq.file].cls))
        files[seq.file] = seq
        if seq.handwritten:
            continue
        if seq.item_name is not None:
            if seq.item_name not in layouts:
                errors.add(seq.where, "unknown item '%s'" % seq.item_name)
            else:
                seq.layout = layouts[seq.item_name]
        else:
            seq.layout = seq.own_layout

    def rows_of(layout, stack):
        if layout.rows is not None:
            return layout.rows
        if layout in stack:
            errors.add(layout.where, "item '%s' includes itself" % layout.name)
            return []
        rows = []
        for entry in layout.entries:
            if isinstance(entry, Row):
                rows.append(entry)
                continue
            included = layouts.get(entry.item)
            if included is None:
                errors.add(entry.where, "include of unknown item '%s'" % entry.item)
                continue
            got = rows_of(included, stack + [layout])
            names = {r.keyword for r in got}
            for kw in entry.without:
                if kw not in names:
                    errors.add(entry.where, "item '%s' has no row '%s' to leave out" % (entry.item, kw))
            rows.extend(r for r in got if r.keyword not in entry.without)
        layout.rows = rows
        return rows

    for layout in list(layouts.values()) + [s.layout for s in schema.sequences if s.item_name is None]:
        if layout is None:
            continue
        rows = rows_of(layout, [])
        if not rows:
            errors.add(layout.where, "item '%s' has no rows" % layout.name)
        seen_kw = {}
        seen_tag = {}
        for row in rows:
            if row.keyword in seen_kw:
                errors.add(row.where, "duplicate keyword '%s' in item '%s' (first at %s:%d)"
                           % ((row.keyword, layout.name) + seen_kw[row.keyword].where))
            else:
                seen_kw[row.keyword] = row
            if row.tag in seen_tag:
                errors.add(row.where, "duplicate tag %s in item '%s' (first at %s:%d)"
                           % ((fmt_tag(row.tag), layout.name) + seen_tag[row.tag].where))
            else:
                seen_tag[row.tag] = row

    all_rows = [r for l in layouts.values() for r in l.entries if isinstance(r, Row)]
    all_rows += [r for s in schema.sequences if s.item_name is None for r in s.own_layout.entries
                 if isinstance(r, Row)]
    for module in schema.modules:
        all_rows += [r for r in module.entries if isinstance(r, Row)]
        for entry in module.entries:
            if isinstance(entry, Include):
                errors.add(entry.where, 'include is not supported in module tables')
    for row in all_rows:
        if not row.is_sequence:
            continue
        nested = classes.get(row.cls)
        if nested is None:
            errors.add(row.where, "nested sequence class '%s' does not exist" % row.cls)
            continue
        row.sequence = nested
        if nested.tag is not None and row.tag != nested.tag:
            errors.add(row.where, "row %s has tag %s but %s has %s"
                       % (row.keyword, fmt_tag(row.tag), nested.cls, fmt_tag(nested.tag)))
        if row.keyword != nested.keyword:
            errors.add(row.where, "nested sequence row '%s' must carry the keyword of %s: %s"
                       % (row.keyword, nested.cls, nested.keyword))

    # A class may not hold itself, directly or through nested items.
    state = {}

    def visit(seq, path):
        mark = state.get(seq.cls)
        if mark == 'done' or seq.handwritten or seq.layout is None or seq.layout.rows is None:
            return
        if mark == 'active':
            errors.add(seq.where, 'nesting cycle: %s' % ' -> '.join(path + [seq.cls]))
            return
        state[seq.cls] = 'active'
        for row in seq.rows:
            if row.sequence is not None:
                visit(row.sequence, path + [seq.cls])
        state[seq.cls] = 'done'

    for seq in schema.sequences:
        visit(seq, [])
    return classes


def fmt_tag(tag):
    return '(%04X,%04X)' % tag


# --------------------------------------------------------------------------------------------
# Code generation
# --------------------------------------------------------------------------------------------

HEADER_NOTE = 'Generated by tools/gen_plexra.py from %s; change the table, not this file.'


def split_words(name):
    return ' '.join(re.findall(r'[A-Z]+[0-9]*(?=[A-Z][a-z])|[A-Z]?[a-z]+[0-9]*|[A-Z]+[0-9]*|[0-9]+', name))


def declaration_order(rows):
    # Keywords in byte order (capital letters before small ones).
    return sorted(rows, key=lambda r: r.keyword.encode('ascii'))


def cpp_call(head, args, indent, width=110):
    """A call statement, its arguments wrapped under the opening parenthesis when too long."""
    one = '%s%s(%s);' % (indent, head, ', '.join(args))
    if len(one) <= width:
        return [one]
    lines = []
    start = '%s%s(' % (indent, head)
    pad = ' ' * len(start)
    current = start
    for i, arg in enumerate(args):
        piece = arg + (');' if i == len(args) - 1 else ',')
        if current not in (start,) and len(current) + 1 + len(piece) > width:
            lines.append(current.rstrip())
            current = pad + piece
        else:
            current += ('' if current == start else ' ') + piece
    lines.append(current)
    return lines


def signature(text, width=110, indent=''):
    """A function signature, its parameters wrapped under the opening parenthesis when too long."""
    if len(indent + text) <= width or '(' not in text:
        return [indent + text]
    open_at = text.index('(')
    head, params = text[:open_at + 1], text[open_at + 1:]
    close_at = params.rindex(')')
    params, tail = params[:close_at], params[close_at:]
    parts = [p.strip() for p in params.split(',')]
    lines = []
    current = indent + head
    pad = ' ' * len(current)
    for i, part in enumerate(parts):
        piece = part + (tail if i == len(parts) - 1 else ',')
        if current.strip() and not current.endswith('(') and len(current) + 1 + len(piece) > width:
            lines.append(current)
            current = pad + piece
        else:
            current += ('' if current.endswith('(') else ' ') + piece
    lines.append(current)
    return lines


def wrap_long_lines(text, width=110):
    """Wraps declarations and signatures that run past the width."""
    out = []
    for line in text.split('\n'):
        stripped = line.lstrip()
        if len(line) > width and not stripped.startswith('//') and '(' in stripped and ')' in stripped:
            out += signature(stripped, width, line[:len(line) - len(stripped)])
        else:
            out.append(line)
    return '\n'.join(out)


def check_call(row):
    e = row.element
    args = ['value']
    for part in [p for p in e.check.split(',') if p]:
        args.append('"%s"' % row.vm if part == 'vm' else part)
    return '%s::checkStringValue(%s)' % (e.cls, ', '.join(args))


def row_comment(row):
    kind = row.cls if row.is_sequence else row.element.vr
    what = 'card' if row.is_sequence else 'VM'
    return '%s %s, %s, %s %s, type %s' % (row.keyword, fmt_tag(row.tag), kind, what, row.vm, row.type)


def member_declarations(rows):
    out = []
    for row in declaration_order(rows):
        cls = row.cls if row.is_sequence else row.element.cls
        out.append('    %s %s;' % (cls, row.keyword))
    return out


def accessor_declarations(rows):
    out = []
    for row in declaration_order(rows):
        kw = row.keyword
        if row.is_sequence:
            out.append('')
            out.append('        /// %s' % row_comment(row))
            out.append('        %s &get%s();' % (row.cls, kw))
            out.append('        const %s &get%s() const;' % (row.cls, kw))
            continue
        forms = row.forms()
        if not forms:
            continue
        e = row.element
        out.append('')
        out.append('        /// %s' % row_comment(row))
        if 'vector' in forms:
            out.append('        UtCondition get%s(UtVector<double> &values) const;' % kw)
        if 'numeric' in forms:
            out.append('        UtCondition get%s(%s &value, unsigned long pos = 0) const;' % (kw, e.numeric[0]))
        if 'text' in forms:
            out.append('        UtCondition get%s(UtString &value, signed long pos = 0) const;' % kw)
        if 'setter' in forms:
            out.append('        UtCondition set%s(const UtString &value, bool check = true);' % kw)
        if 'number' in forms:
            out.append('        UtCondition get%s(%s &value, unsigned long pos = 0) const;' % (kw, e.number[0]))
        if 'numbersetter' in forms:
            out.append('        UtCondition set%s(%s value, unsigned long pos = 0);' % (kw, e.number[0]))
        if 'binary' in forms:
            out.append('        UtCondition get%s(%s *&data, unsigned long *count = nullptr) const;'
                       % (kw, e.binary[0]))
        if 'binarysetter' in forms:
            out.append('        UtCondition set%s(const %s *data, unsigned long count);' % (kw, e.binary[0]))
        if 'ref' in forms:
            out.append('        %s &get%s();' % (e.cls, kw))
            out.append('        const %s &get%s() const;' % (e.cls, kw))
    return out


def class_comment(seq):
    words = split_words(seq.keyword)
    lines = ['%s: the %s %s.' % (seq.cls, words, fmt_tag(seq.tag))]
    if seq.doc:
        lines.append(seq.doc)
    elif seq.layout.doc:
        lines.append('Each item holds ' + seq.layout.doc[0].lower() + seq.layout.doc[1:])
    if seq.cls != 'Lum' + seq.keyword:
        lines.append('One of several classes of the keyword %s; tag, keyword and getter names are '
                     "the attribute's." % seq.keyword)
    return lines


def wrap_comment(lines, prefix='// ', width=100):
    out = []
    for paragraph in lines:
        words = paragraph.split()
        current = prefix.rstrip()
        for w in words:
            if len(current) + 1 + len(w) > width and current != prefix.rstrip():
                out.append(current)
                current = prefix + w
            else:
                current = (current + ' ' + w) if current != prefix.rstrip() else prefix + w
        out.append(current)
    return out


def gen_header(seq, classes):
    guard = 'PLEXRA_%s_H' % seq.file.upper()
    cls = seq.cls
    includes = sorted({'plexra/%s.h' % r.sequence.file for r in seq.rows if r.sequence is not None})
    out = wrap_comment(class_comment(seq))
    out.append('//')
    out.append('// ' + HEADER_NOTE % seq.where[0])
    out += ['#ifndef ' + guard, '#define ' + guard, '']
    out.append('#include <cstddef>')
    out.append('')
    out.append('#include "plexra/lumdefine.h"')
    out.append('#include "plexra/lumseq.h"')
    out.append('#include "plexra/lumtypes.h"')
    out += ['#include "%s"' % i for i in includes]
    out.append('')
    out.append('class PLEXRA_EXPORT %s : protected LumTypes {' % cls)
    out.append('public:')
    out.append('    /// One item of the sequence; its attributes in table order:')
    for row in seq.rows:
        out.append('    /// - %s' % row_comment(row))
    out.append('    class PLEXRA_EXPORT Item : protected LumTypes {')
    out.append('    public:')
    out.append('        explicit Item(bool placeholder = false);')
    out.append('        Item(const Item &copy);')
    out.append('        /// Copies the values; a placeholder item stays as it is and the flag is kept.')
    out.append('        Item &operator=(const Item &copy);')
    out.append('        ~Item() override;')
    out.append('')
    out.append('        void clear();')
    out.append('        bool isEmpty();')
    out.append('        bool isValid() const;')
    out.append('        UtCondition read(KelItem &item);')
    out.append('        UtCondition write(KelItem &item);')
    out += accessor_declarations(seq.rows)
    out.append('')
    out.append('    protected:')
    out.append('        bool IsPlaceholder;')
    out += ['    ' + m for m in member_declarations(seq.rows)]
    out.append('    };')
    out.append('')
    out.append('    explicit %s(bool placeholder = false);' % cls)
    out.append('    %s(const %s &copy);' % (cls, cls))
    out.append('    /// Deep copy; a placeholder sequence stays as it is and the flag is kept.')
    out.append('    %s &operator=(const %s &copy);' % (cls, cls))
    out.append('    ~%s() override;' % cls)
    out.append('')
    out.append('    void clear();')
    out.append('    bool isEmpty();')
    out.append('    bool isValid() const;')
    out.append('    std::size_t getNumberOfItems() const;')
    out.append('')
    out.append('    UtCondition gotoFirstItem();')
    out.append('    UtCondition gotoNextItem();')
    out.append('    UtCondition gotoItem(std::size_t num);')
    out.append('    UtCondition getCurrentItem(Item *&item) const;')
    out.append('    Item &getCurrentItem();')
    out.append('    const Item &getCurrentItem() const;')
    out.append('    UtCondition getItem(std::size_t num, Item *&item);')
    out.append('    Item &getItem(std::size_t num);')
    out.append('    const Item &getItem(std::size_t num) const;')
    out.append('    Item &operator[](std::size_t num);')
    out.append('    const Item &operator[](std::size_t num) const;')
    out.append('')
    out.append('    UtCondition addItem(Item *&item);')
    out.append('    UtCondition insertItem(std::size_t pos, Item *&item);')
    out.append('    UtCondition removeItem(std::size_t pos);')
    out.append('')
    out.append('    UtCondition read(KelItem &item, const UtString &card, const UtString &type, const char *moduleName);')
    out.append('    UtCondition write(KelItem &item, const UtString &card, const UtString &type, const char *moduleName);')
    out.append('')
    out.append('protected:')
    out.append('    UtCondition gotoItem(std::size_t num, UtIterator<Item *> &iterator);')
    out.append('    UtCondition gotoItem(std::size_t num, UtConstIterator<Item *> &iterator) const;')
    out.append('')
    out.append('    static constexpr KelTagKey SequenceTag{0x%04X, 0x%04X};' % seq.tag)
    out.append('')
    out.append('    bool IsPlaceholder;')
    out.append('    UtList<Item *> ItemList;')
    out.append('    UtIterator<Item *> Cursor;')
    out.append('    /// Made on first use (see LumSequenceOps::placeholderItem).')
    out.append('    mutable Item *PlaceholderItem;')
    out.append('')
    out.append('    friend class LumSequenceOps<%s>;' % cls)
    out.append('};')
    out.append('')
    out.append('#endif')
    return wrap_long_lines('\n'.join(out)) + '\n'


def element_init(row):
    e = row.element
    g, el = row.tag
    if e.ref:
        return '%s(KelTag(KelTagKey(0x%04X, 0x%04X)))' % (row.keyword, g, el)
    return '%s(KelTag(0x%04X, 0x%04X, EVR_%s))' % (row.keyword, g, el, e.vr)


def gen_source(seq):
    cls = seq.cls
    item = cls + '::Item'
    rows = seq.rows
    decl = declaration_order(rows)
    out = ['// %s: the %s %s.' % (cls, split_words(seq.keyword), fmt_tag(seq.tag)),
           '// ' + HEADER_NOTE % seq.where[0],
           '#include "plexra/%s.h"' % seq.file, '',
           '#include <new>', '',
           'namespace {',
           "// The module name under which the item's attributes and nested sequences are read,",
           '// written and logged.',
           'const char *const ModuleName = "%s";' % seq.module, '',
           'using Ops = LumSequenceOps<%s>;' % cls,
           '} // namespace', '']

    # Item construction, copy, assignment, destruction.
    inits = ['IsPlaceholder(placeholder)']
    for row in decl:
        inits.append('%s(placeholder)' % row.keyword if row.is_sequence else element_init(row))
    out.append('%s::Item(const bool placeholder)' % item)
    out.append('    : ' + (',\n      '.join(inits)))
    out += ['{', '}', '']
    out.append('%s::Item(const Item &copy)' % item)
    copies = ['LumTypes(copy)', 'IsPlaceholder(copy.IsPlaceholder)'] + \
             ['%s(copy.%s)' % (r.keyword, r.keyword) for r in decl]
    out.append('    : ' + (',\n      '.join(copies)))
    out += ['{', '}', '']
    out.append('%s &%s::operator=(const Item &copy)' % (item, item))
    out.append('{')
    out.append('    if (this != &copy && !IsPlaceholder) {')
    out += ['        %s = copy.%s;' % (r.keyword, r.keyword) for r in decl]
    out.append('    }')
    out.append('    return *this;')
    out += ['}', '']
    out += ['%s::~Item() = default;' % item, '']

    # clear, isEmpty, isValid, read, write in table order.
    out.append('void %s::clear()' % item)
    out.append('{')
    out.append('    if (IsPlaceholder)')
    out.append('        return;')
    out += ['    %s.clear();' % r.keyword for r in rows]
    out += ['}', '']
    out.append('bool %s::isEmpty()' % item)
    out.append('{')
    tests = ['%s.isEmpty()' % r.keyword if r.is_sequence else '%s.isEmpty(true)' % r.keyword for r in rows]
    out.append('    return ' + '\n        && '.join(tests) + ';')
    out += ['}', '']
    out.append('bool %s::isValid() const' % item)
    out += ['{', '    return !IsPlaceholder;', '}', '']
    out.append('UtCondition %s::read(KelItem &item)' % item)
    out.append('{')
    out.append('    if (IsPlaceholder)')
    out.append('        return EC_IllegalCall;')
    out.append('    clear();')
    for r in rows:
        if r.is_sequence:
            out += cpp_call('%s.read' % r.keyword, ['item', '"%s"' % r.vm, '"%s"' % r.type, 'ModuleName'], '    ')
        elif r.type in ('1', '2'):
            out += cpp_call('getAndCheckElementFromDataset',
                            ['item', r.keyword, '"%s"' % r.vm, '"%s"' % r.type, 'ModuleName'], '    ')
        else:
            out += cpp_call('LumItemSupport::readOptional',
                            ['item', r.keyword, '"%s"' % r.vm, '"%s"' % r.type, 'ModuleName'], '    ')
    out.append('    return EC_Normal;')
    out += ['}', '']
    out.append('UtCondition %s::write(KelItem &item)' % item)
    out.append('{')
    out.append('    if (IsPlaceholder)')
    out.append('        return EC_IllegalCall;')
    out.append('    UtCondition result = EC_Normal;')
    for r in rows:
        if r.is_sequence:
            out.append('    if (result.good())')
            call = cpp_call('result = %s.write' % r.keyword,
                            ['item', '"%s"' % r.vm, '"%s"' % r.type, 'ModuleName'], '        ')
            out += call
        elif r.type in ('1', '2'):
            out += cpp_call('addElementToDataset',
                            ['result', 'item', 'new (std::nothrow) %s(%s)' % (r.element.cls, r.keyword),
                             '"%s"' % r.vm, '"%s"' % r.type, 'ModuleName'], '    ')
        else:
            out += cpp_call('LumItemSupport::writeOptional',
                            ['result', 'item', r.keyword, '"%s"' % r.vm, '"%s"' % r.type, 'ModuleName'], '    ')
    out.append('    return result;')
    out += ['}', '']

    # Accessors, in declaration order.
    for r in decl:
        out += accessor_definitions(item, r)

    # The sequence class.
    out.append('%s::%s(const bool placeholder)' % (cls, cls))
    out.append('    : IsPlaceholder(placeholder), ItemList(), Cursor(ItemList.end()), PlaceholderItem(nullptr)')
    out += ['{', '}', '']
    out.append('%s::%s(const %s &copy)' % (cls, cls, cls))
    out.append('    : LumTypes(copy), IsPlaceholder(copy.IsPlaceholder), ItemList(), Cursor(ItemList.end()),')
    out.append('      PlaceholderItem(nullptr)')
    out += ['{', '    Ops::copyItems(*this, copy);', '}', '']
    out.append('%s &%s::operator=(const %s &copy)' % (cls, cls, cls))
    out += ['{', '    Ops::assign(*this, copy);', '    return *this;', '}', '']
    out.append('%s::~%s()' % (cls, cls))
    out += ['{', '    Ops::destroy(*this);', '}', '']

    def fn(signature, body):
        out.append(signature)
        out.append('{')
        out.append('    ' + body)
        out.append('}')
        out.append('')

    fn('void %s::clear()' % cls, 'Ops::clear(*this);')
    fn('bool %s::isEmpty()' % cls, 'return ItemList.empty();')
    fn('bool %s::isValid() const' % cls, 'return !IsPlaceholder;')
    fn('std::size_t %s::getNumberOfItems() const' % cls, 'return ItemList.size();')
    fn('UtCondition %s::gotoFirstItem()' % cls, 'return Ops::gotoFirstItem(*this);')
    fn('UtCondition %s::gotoNextItem()' % cls, 'return Ops::gotoNextItem(*this);')
    fn('UtCondition %s::gotoItem(const std::size_t num)' % cls, 'return Ops::gotoItem(ItemList, num, Cursor);')
    fn('UtCondition %s::gotoItem(const std::size_t num, UtIterator<Item *> &iterator)' % cls,
       'return Ops::gotoItem(ItemList, num, iterator);')
    fn('UtCondition %s::gotoItem(const std::size_t num, UtConstIterator<Item *> &iterator) const' % cls,
       'return Ops::gotoItem(ItemList, num, iterator);')
    fn('UtCondition %s::getCurrentItem(Item *&item) const' % cls, 'return Ops::getCurrentItem(*this, item);')
    fn('%s &%s::getCurrentItem()' % (item, cls), 'return Ops::currentItem(*this);')
    fn('const %s &%s::getCurrentItem() const' % (item, cls), 'return Ops::currentItem(*this);')
    fn('UtCondition %s::getItem(const std::size_t num, Item *&item)' % cls, 'return Ops::getItem(*this, num, item);')
    fn('%s &%s::getItem(const std::size_t num)' % (item, cls), 'return Ops::itemAt(*this, num);')
    fn('const %s &%s::getItem(const std::size_t num) const' % (item, cls), 'return Ops::itemAt(*this, num);')
    fn('%s &%s::operator[](const std::size_t num)' % (item, cls), 'return getItem(num);')
    fn('const %s &%s::operator[](const std::size_t num) const' % (item, cls), 'return getItem(num);')
    fn('UtCondition %s::addItem(Item *&item)' % cls, 'return Ops::addItem(*this, item);')
    fn('UtCondition %s::insertItem(const std::size_t pos, Item *&item)' % cls,
       'return Ops::insertItem(*this, pos, item);')
    fn('UtCondition %s::removeItem(const std::size_t pos)' % cls, 'return Ops::removeItem(*this, pos);')
    fn('UtCondition %s::read(KelItem &item, const UtString &card, const UtString &type, const char *moduleName)'
       % cls, 'return Ops::read(*this, item, card, type, moduleName);')
    fn('UtCondition %s::write(KelItem &item, const UtString &card, const UtString &type, const char *moduleName)'
       % cls, 'return Ops::write(*this, item, card, type, moduleName);')
    while out and out[-1] == '':
        out.pop()
    return wrap_long_lines('\n'.join(out)) + '\n'


def guarded(body_lines):
    return ['{', '    if (IsPlaceholder)', '        return EC_IllegalCall;'] + body_lines + ['}', '']


def accessor_definitions(item, row):
    kw = row.keyword
    out = []
    if row.is_sequence:
        out += ['%s &%s::get%s()' % (row.cls, item, kw), '{', '    return %s;' % kw, '}', '']
        out += ['const %s &%s::get%s() const' % (row.cls, item, kw), '{', '    return %s;' % kw, '}', '']
        return out
    e = row.element
    forms = row.forms()
    if 'vector' in forms:
        out.append('UtCondition %s::get%s(UtVector<double> &values) const' % (item, kw))
        out += guarded(['    return %s.getFloat64Vector(values);' % kw])
    if 'numeric' in forms:
        out.append('UtCondition %s::get%s(%s &value, const unsigned long pos) const' % (item, kw, e.numeric[0]))
        out += guarded(['    return %s.%s(value, pos);' % (kw, e.numeric[1])])
    if 'text' in forms:
        out.append('UtCondition %s::get%s(UtString &value, const signed long pos) const' % (item, kw))
        out += guarded(['    return getStringValueFromElement(%s, value, pos);' % kw])
    if 'setter' in forms:
        out.append('UtCondition %s::set%s(const UtString &value, const bool check)' % (item, kw))
        out += guarded(['    if (check) {',
                        '        const UtCondition result = %s;' % check_call(row),
                        '        if (result.bad())',
                        '            return result;',
                        '    }',
                        '    return %s.putUtStringArray(value);' % kw])
    if 'number' in forms:
        out.append('UtCondition %s::get%s(%s &value, const unsigned long pos) const' % (item, kw, e.number[0]))
        out += guarded(['    return %s.%s(value, pos);' % (kw, e.number[1])])
    if 'numbersetter' in forms:
        out.append('UtCondition %s::set%s(const %s value, const unsigned long pos)' % (item, kw, e.number[0]))
        out += guarded(['    return %s.%s(value, pos);' % (kw, e.number[2])])
    if 'binary' in forms:
        t, getter, _ = e.binary
        per = '' if t == 'unsigned char' else ' / 2'
        out.append('UtCondition %s::get%s(%s *&data, unsigned long *count) const' % (item, kw, t))
        out += guarded(['    const UtCondition result = %s.%s(data);' % (kw, getter),
                        '    if (count)',
                        '        *count = result.good() ? %s.getLength(EXS_LittleEndianImplicit, EET_UndefinedLength)%s : 0;'
                        % (kw, per),
                        '    return result;'])
    if 'binarysetter' in forms:
        t, _, putter = e.binary
        out.append('UtCondition %s::set%s(const %s *data, const unsigned long count)' % (item, kw, t))
        out += guarded(['    return %s.%s(data, count);' % (kw, putter)])
    if 'ref' in forms:
        out += ['%s &%s::get%s()' % (e.cls, item, kw), '{', '    return %s;' % kw, '}', '']
        out += ['const %s &%s::get%s() const' % (e.cls, item, kw), '{', '    return %s;' % kw, '}', '']
    return out


def gen_umbrella(handwritten, sequences):
    out = ['// plexra: every public header of the library.',
           '// Generated by tools/gen_plexra.py; the sequence classes come from plexra/schema/.',
           '#ifndef PLEXRA_PLEXRA_H', '#define PLEXRA_PLEXRA_H', '']
    out += ['#include "plexra/%s"' % h for h in handwritten]
    out.append('')
    out += ['#include "plexra/%s.h"' % s.file for s in sorted(sequences, key=lambda s: s.file)
            if not s.handwritten]
    out += ['', '#endif']
    return '\n'.join(out) + '\n'


def gen_rows_table(sequences):
    out = ['// Generated by tools/gen_plexra.py: every row of every generated class, and each class',
           '// with its own tag, for the check against the dictionary.',
           '// {class, keyword, group, element, VR ("SQ" for sequences), VM or card, type, file, line}']
    for seq in sorted(sequences, key=lambda s: s.cls):
        out.append('{"%s", "%s", 0x%04X, 0x%04X, "SQ", "", "", "%s", %d},'
                   % ((seq.cls, seq.keyword) + seq.tag + seq.where))
        for r in ([] if seq.handwritten else seq.rows):
            vrs = 'SQ' if r.is_sequence else '/'.join(r.element.dict_vrs)
            out.append('{"%s", "%s", 0x%04X, 0x%04X, "%s", "%s", "%s", "%s", %d},'
                       % ((seq.cls, r.keyword) + r.tag + (vrs, r.vm, r.type) + r.where))
    return '\n'.join(out) + '\n'


# --------------------------------------------------------------------------------------------
# Driver
# --------------------------------------------------------------------------------------------


def load(schema_dir, display_root):
    errors = Errors()
    schema = Schema()
    files = sorted(f for f in os.listdir(schema_dir) if f.endswith('.schema'))
    if not files:
        raise SchemaError('%s: error: no .schema files' % schema_dir)
    for name in files:
        path = os.path.join(schema_dir, name)
        display = os.path.relpath(path, display_root) if display_root else path
        parse_file(path, display, errors, schema)
    if not errors.messages:
        resolve(schema, errors)
    if errors.messages:
        raise SchemaError('\n'.join(errors.messages))
    return schema


def outputs(schema, out_dir):
    files = {}
    for seq in schema.sequences:
        if seq.handwritten:
            continue
        files[os.path.join(out_dir, 'include', 'plexra', seq.file + '.h')] = ('header', seq)
        files[os.path.join(out_dir, 'src', seq.file + '.cc')] = ('source', seq)
    files[os.path.join(out_dir, 'include', 'plexra', 'plexra.h')] = ('umbrella', None)
    files[os.path.join(out_dir, 'testsupport', 'plexra_schema_rows.inc')] = ('rows', None)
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


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--schema-dir', required=True)
    parser.add_argument('--include-dir', required=True, help='the hand-written public headers')
    parser.add_argument('--out-dir', required=True)
    parser.add_argument('--source-root', default=None, help='file names in messages are relative to it')
    parser.add_argument('--list-outputs', action='store_true')
    args = parser.parse_args(argv)
    root = args.source_root or os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        schema = load(args.schema_dir, root)
    except SchemaError as e:
        print(e, file=sys.stderr)
        return 1
    missing = ['%s:%d: error: %s is written by hand but %s/%s.h does not exist'
               % (seq.where + (seq.cls, args.include_dir, seq.file))
               for seq in schema.sequences
               if seq.handwritten and not os.path.exists(os.path.join(args.include_dir, seq.file + '.h'))]
    if missing:
        print('\n'.join(missing), file=sys.stderr)
        return 1
    files = outputs(schema, args.out_dir)
    if args.list_outputs:
        for path in sorted(files):
            print(path)
        return 0
    handwritten = sorted(f for f in os.listdir(args.include_dir) if f.endswith('.h') and f != 'plexra.h')
    for path, (kind, seq) in files.items():
        if kind == 'header':
            text = gen_header(seq, None)
        elif kind == 'source':
            text = gen_source(seq)
        elif kind == 'umbrella':
            text = gen_umbrella(handwritten, schema.sequences)
        else:
            text = gen_rows_table(schema.sequences)
        write_if_changed(path, text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
