#!/usr/bin/env python3
"""Generates the plexra sequence and object classes from the schema tables under plexra/schema/.

The table format is described in plexra/schema/README.md. For every sequence class and every
object class the generator writes include/plexra/<file>.h and src/<file>.cc into the output
directory, plus the umbrella header include/plexra/plexra.h (every hand-written and generated
public header), testsupport/plexra_schema_rows.inc (one entry per schema row, for the dictionary
test), testsupport/plexra_sequence_classes.inc and plexra_object_classes.inc (every sequence
class with its rows and every object class with its members, as X-macro tables for tests
instantiated per class).

    gen_plexra.py --schema-dir DIR --include-dir DIR --out-dir DIR [--list-outputs]

--list-outputs prints the files a run would write (one per line) and writes nothing. A malformed
table stops the generator with "file:line: error: ..." messages and exit status 1.
"""

import argparse
import copy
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
    Element('SS', 'KelSignedShort', number=('short', 'getSint16', 'putSint16'), dict_vrs=['SS', 'xs']),
    Element('UL', 'KelUnsignedLong', number=('unsigned int', 'getUint32', 'putUint32')),
    Element('US', 'KelUnsignedShort', number=('unsigned short', 'getUint16', 'putUint16'),
            dict_vrs=['US', 'xs']),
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
# The levels of the modules of an object, in read order: readPatientData, readStudyData and
# readSeriesData each read one, read() the modules of level "own" after them.
LEVELS = ['patient', 'study', 'series', 'own']
MODULE_NAME_RE = re.compile(r'^[A-Z][A-Za-z0-9]*Module$')
OBJECT_OPTIONS = {'uid', 'file'}
USE_OPTIONS = {'level', 'gates', 'optional', 'required'}
CHANGE_OPTIONS = {'type', 'vm', 'class', 'access'}
PLACE_OPTIONS = {'before', 'after'}
IOD_CLASS_RE = re.compile(r'^Lum[A-Za-z0-9]+IOD$')
UID_RE = re.compile(r'^(0|[1-9][0-9]*)(\.(0|[1-9][0-9]*))+$')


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
    """A module table: its rows, the level that reads it, its read gate and whether it is optional
    (written only when present). Objects name modules and may deviate from them."""

    def __init__(self, where, name, options, doc):
        self.where = where
        self.name = name
        self.options = options
        self.doc = doc
        self.entries = []
        self.level = options.get('level')
        self.gates = []           # the gate tags, in test order
        self.optional = 'optional' in options

    @property
    def rows(self):
        return self.entries


class Deviation:
    """How an object's use of a module differs from the module's table: a row added, changed or
    removed."""

    def __init__(self, where, kind, keywords=None, row=None, options=None):
        self.where = where
        self.kind = kind          # 'add', 'change' or 'remove'
        self.keywords = keywords or []
        self.row = row            # the added row
        self.options = options or {}


class ModuleUse:
    """One module line of an object block, with its option overrides and deviations."""

    def __init__(self, where, name, options):
        self.where = where
        self.name = name
        self.options = options
        self.gates = []           # the gate override, when options has 'gates'
        self.deviations = []


class ObjectModule:
    """A module as one object holds it: the module table with the object's deviations applied."""

    def __init__(self, module, use, rows):
        self.module = module
        self.name = module.name
        self.where = use.where
        self.doc = module.doc
        self.rows = rows
        opts = use.options
        self.level = opts.get('level') or module.level
        self.gates = module.gates if 'gates' not in opts else use.gates
        self.optional = (module.optional or 'optional' in opts) and 'required' not in opts

    @property
    def presence_test(self):
        return 'is%sPresent' % self.name

    @property
    def gate_name(self):
        return self.name + 'Gate'


class ObjectClass:
    """An object class: its modules in order, its storage SOP Class UID and file name."""

    def __init__(self, where, cls, options, doc):
        self.where = where
        self.cls = cls
        self.options = options
        self.doc = doc
        self.uses = []
        self.uid = options.get('uid')
        self.file = options.get('file') or cls.lower()
        self.modules = []         # ObjectModule, resolved

    @property
    def rows(self):
        return [r for m in self.modules for r in m.rows]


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


def parse_gates(text, where, errors):
    """The gate tags of gates=(gggg,eeee),(gggg,eeee)...; an empty list for gates=none."""
    if text == 'none':
        return []
    parts = re.findall(r'\([^()]*\)', text)
    if not parts or ','.join(parts) != text:
        errors.add(where, "malformed gates '%s' (expected (gggg,eeee),... or none)" % text)
        return []
    tags = [parse_tag(p, where, errors) for p in parts]
    return [t for t in tags if t is not None]


def parse_object_line(tokens, where, errors, obj):
    """A line of an object block: a module it holds, or a deviation of the module above."""
    kind = tokens[0]
    if kind in ('add', 'change', 'remove'):
        if not obj.uses:
            errors.add(where, "'%s' before the first module of %s" % (kind, obj.cls))
            return
        use = obj.uses[-1]
        if kind == 'remove':
            if len(tokens) != 2:
                errors.add(where, 'malformed remove (expected: remove KEYWORD[,KEYWORD...])')
                return
            use.deviations.append(Deviation(where, kind, keywords=[k for k in tokens[1].split(',') if k]))
        elif kind == 'change':
            if len(tokens) < 3:
                errors.add(where, 'malformed change (expected: change KEYWORD type=T vm=VM class=C access=A)')
                return
            options = parse_options(tokens[2:], CHANGE_OPTIONS, where, errors)
            if 'type' in options and options['type'] not in TYPES:
                errors.add(where, "unknown type '%s' (one of %s)" % (options['type'], ', '.join(sorted(TYPES))))
            if 'vm' in options and not VM_RE.match(str(options['vm'])):
                errors.add(where, "malformed VM '%s'" % options['vm'])
            if 'class' in options and options['class'] not in ELEMENTS and not CLASS_RE.match(str(options['class'])):
                errors.add(where, "unknown element class or VR '%s'" % options['class'])
            if 'access' in options:
                flags = set(str(options['access']).split(','))
                for flag in flags - ACCESS_FLAGS:
                    errors.add(where, "unknown accessor override '%s' (one of %s)"
                               % (flag, ', '.join(sorted(ACCESS_FLAGS))))
                options['access'] = flags & ACCESS_FLAGS
            use.deviations.append(Deviation(where, kind, keywords=[tokens[1]], options=options))
        else:
            place = [t for t in tokens[1:] if t.partition('=')[0] in PLACE_OPTIONS]
            row = parse_row([t for t in tokens[1:] if t not in place], where, errors)
            options = parse_options(place, PLACE_OPTIONS, where, errors)
            if len(options) > 1:
                errors.add(where, 'an added row goes before or after one row, not both')
            if row is not None:
                use.deviations.append(Deviation(where, kind, row=row, options=options))
        return
    if not MODULE_NAME_RE.match(kind):
        errors.add(where, "malformed module name '%s' (a module name ends in Module)" % kind)
        return
    use = ModuleUse(where, kind, parse_options(tokens[1:], USE_OPTIONS, where, errors))
    if 'level' in use.options and use.options['level'] not in LEVELS:
        errors.add(where, "unknown level '%s' (one of %s)" % (use.options['level'], ', '.join(LEVELS)))
    if 'optional' in use.options and 'required' in use.options:
        errors.add(where, 'a module is optional or required, not both')
    if 'gates' in use.options:
        use.gates = parse_gates(str(use.options['gates']), where, errors)
    obj.uses.append(use)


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
                errors.add(where, 'an indented row outside an item, sequence, module or object block')
            elif isinstance(block, ObjectClass):
                parse_object_line(tokens, where, errors, block)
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
            if not MODULE_NAME_RE.match(tokens[1]):
                errors.add(where, "malformed module name '%s' (a module name ends in Module)" % tokens[1])
            if 'level' not in options:
                errors.add(where, 'module %s has no level (level=%s)' % (tokens[1], '|'.join(LEVELS)))
            elif options['level'] not in LEVELS:
                errors.add(where, "unknown level '%s' (one of %s)" % (options['level'], ', '.join(LEVELS)))
            block = Module(where, tokens[1], options, block_doc)
            if 'gates' in options:
                block.gates = parse_gates(str(options['gates']), where, errors)
            schema.modules.append(block)
        elif kind == 'object':
            if len(tokens) < 2 or not IOD_CLASS_RE.match(tokens[1]):
                errors.add(where, 'malformed object header (expected: object Lum<Object>IOD uid=UID [file=NAME])')
                block = None
                continue
            options = parse_options(tokens[2:], OBJECT_OPTIONS, where, errors)
            if 'uid' not in options:
                errors.add(where, '%s has no storage SOP Class UID (uid=...)' % tokens[1])
            elif not UID_RE.match(str(options['uid'])):
                errors.add(where, "malformed UID '%s'" % options['uid'])
            block = ObjectClass(where, tokens[1], options, block_doc)
            schema.objects.append(block)
        else:
            errors.add(where, "unknown block '%s' (item, sequence, module or object)" % kind)
            block = None


class Schema:
    def __init__(self):
        self.items = []
        self.sequences = []
        self.modules = []
        self.objects = []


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
        check_nested(row, classes, errors)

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
    resolve_objects(schema, classes, errors)
    return classes


def check_nested(row, classes, errors):
    """Binds a sequence row to its class; the row must carry the class's tag and keyword."""
    if not row.is_sequence:
        return
    nested = classes.get(row.cls)
    if nested is None:
        errors.add(row.where, "nested sequence class '%s' does not exist" % row.cls)
        return
    row.sequence = nested
    if nested.tag is not None and row.tag != nested.tag:
        errors.add(row.where, "row %s has tag %s but %s has %s"
                   % (row.keyword, fmt_tag(row.tag), nested.cls, fmt_tag(nested.tag)))
    if row.keyword != nested.keyword:
        errors.add(row.where, "nested sequence row '%s' must carry the keyword of %s: %s"
                   % (row.keyword, nested.cls, nested.keyword))


def check_unique(rows, what, errors):
    """Keywords (member names) and tags appear once in a module or object."""
    seen_kw = {}
    seen_tag = {}
    for row, owner in rows:
        if row.keyword in seen_kw:
            first, first_owner = seen_kw[row.keyword]
            errors.add(row.where, "duplicate keyword '%s' in %s (%sfirst at %s:%d)"
                       % ((row.keyword, what, '' if owner == first_owner else first_owner + ', ') + first.where))
        else:
            seen_kw[row.keyword] = (row, owner)
        if row.tag in seen_tag:
            first, first_owner = seen_tag[row.tag]
            errors.add(row.where, "duplicate tag %s in %s (%sfirst at %s:%d)"
                       % ((fmt_tag(row.tag), what, '' if owner == first_owner else first_owner + ', ') + first.where))
        else:
            seen_tag[row.tag] = (row, owner)


def check_gates(name, gates, rows, where, errors):
    # A gate may be a sequence row: the test asks only whether the dataset holds the tag.
    tags = {r.tag for r in rows}
    for tag in gates:
        if tag not in tags:
            errors.add(where, 'gate tag %s is no attribute of %s' % (fmt_tag(tag), name))


def apply_deviations(module, use, classes, errors):
    """The module's rows as the object holds them."""
    rows = list(module.rows)

    def index_of(keyword, where):
        for i, r in enumerate(rows):
            if r.keyword == keyword:
                return i
        errors.add(where, "%s has no row '%s'" % (module.name, keyword))
        return None

    for dev in use.deviations:
        if dev.kind == 'remove':
            for kw in dev.keywords:
                i = index_of(kw, dev.where)
                if i is not None:
                    del rows[i]
        elif dev.kind == 'change':
            i = index_of(dev.keywords[0], dev.where)
            if i is None:
                continue
            changed = copy.copy(rows[i])
            changed.where = dev.where
            opts = dev.options
            if not opts:
                errors.add(dev.where, 'change of %s names nothing to change' % changed.keyword)
            changed.type = opts.get('type', changed.type)
            changed.vm = opts.get('vm', changed.vm)
            changed.access = opts.get('access', changed.access)
            if 'class' in opts:
                changed.cls = opts['class']
                changed.element = ELEMENTS.get(changed.cls)
                changed.sequence = None
                check_nested(changed, classes, errors)
            if changed.is_sequence and changed.access:
                errors.add(dev.where, 'a nested sequence row takes no accessor override')
            rows[i] = changed
        else:
            row = dev.row
            check_nested(row, classes, errors)
            if any(r.keyword == row.keyword for r in rows):
                errors.add(dev.where, "%s already has a row '%s'" % (module.name, row.keyword))
                continue
            if 'before' in dev.options or 'after' in dev.options:
                anchor = dev.options.get('before') or dev.options.get('after')
                i = index_of(anchor, dev.where)
                if i is None:
                    continue
                rows.insert(i if 'before' in dev.options else i + 1, row)
            else:
                rows.append(row)
    return rows


def resolve_objects(schema, classes, errors):
    modules = {}
    for module in schema.modules:
        if module.name in modules:
            errors.add(module.where, "module '%s' defined twice (first at %s:%d)"
                       % ((module.name,) + modules[module.name].where))
            continue
        modules[module.name] = module
        if not module.rows:
            errors.add(module.where, "module '%s' has no rows" % module.name)
        check_unique([(r, module.name) for r in module.rows], "module '%s'" % module.name, errors)
        check_gates(module.name, module.gates, module.rows, module.where, errors)

    names = {}
    files = {s.file: s.cls for s in schema.sequences}
    for obj in schema.objects:
        if obj.cls in names or obj.cls in classes:
            errors.add(obj.where, "duplicate class name '%s'" % obj.cls)
        names[obj.cls] = obj
        if obj.file in files:
            errors.add(obj.where, "file name '%s' already used by %s" % (obj.file, files[obj.file]))
        files[obj.file] = obj.cls
        if not obj.uses:
            errors.add(obj.where, '%s holds no module' % obj.cls)
        seen = {}
        for use in obj.uses:
            module = modules.get(use.name)
            if module is None:
                errors.add(use.where, "unknown module '%s'" % use.name)
                continue
            if use.name in seen:
                errors.add(use.where, "module '%s' listed twice in %s" % (use.name, obj.cls))
                continue
            seen[use.name] = use
            held = ObjectModule(module, use, apply_deviations(module, use, classes, errors))
            if not held.rows:
                errors.add(use.where, '%s holds no row of %s' % (obj.cls, module.name))
            if 'gates' in use.options or use.deviations:
                check_gates(held.name, held.gates, held.rows, use.where, errors)
            obj.modules.append(held)
        # Declaration order is module order, and reading takes the levels in turn: the module
        # order must follow the levels, or the read would visit the members in another order.
        for before, after in zip(obj.modules, obj.modules[1:]):
            if LEVELS.index(after.level) < LEVELS.index(before.level):
                errors.add(after.where, 'module %s (level %s) follows %s (level %s): modules go in level order'
                           % (after.name, after.level, before.name, before.level))
        check_unique([(r, m.name) for m in obj.modules for r in m.rows], obj.cls, errors)
        sop = [r for r in obj.rows if r.tag == (0x0008, 0x0016)]
        if not sop or sop[0].keyword != 'SOPClassUID' or sop[0].is_sequence or sop[0].element.vr != 'UI':
            errors.add(obj.where, '%s holds no SOPClassUID (0008,0016) UI row to put its UID into' % obj.cls)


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


def accessor_declaration_parts(row):
    """The accessor declarations of a row as (kind, declaration), kind 'getter', 'setter' or 'ref',
    in the order of accessor_parts."""
    kw = row.keyword

    def ref(cls):
        return [('ref', '%s &get%s();' % (cls, kw)), ('ref', 'const %s &get%s() const;' % (cls, kw))]

    if row.is_sequence:
        return ref(row.cls)
    e = row.element
    forms = row.forms()
    out = []
    if 'vector' in forms:
        out.append(('getter', 'UtCondition get%s(UtVector<double> &values) const;' % kw))
    if 'numeric' in forms:
        out.append(('getter', 'UtCondition get%s(%s &value, unsigned long pos = 0) const;' % (kw, e.numeric[0])))
    if 'text' in forms:
        out.append(('getter', 'UtCondition get%s(UtString &value, signed long pos = 0) const;' % kw))
    if 'setter' in forms:
        out.append(('setter', 'UtCondition set%s(const UtString &value, bool check = true);' % kw))
    if 'number' in forms:
        out.append(('getter', 'UtCondition get%s(%s &value, unsigned long pos = 0) const;' % (kw, e.number[0])))
    if 'numbersetter' in forms:
        out.append(('setter', 'UtCondition set%s(%s value, unsigned long pos = 0);' % (kw, e.number[0])))
    if 'binary' in forms:
        out.append(('getter', 'UtCondition get%s(%s *&data, unsigned long *count = nullptr) const;'
                    % (kw, e.binary[0])))
    if 'binarysetter' in forms:
        out.append(('setter', 'UtCondition set%s(const %s *data, unsigned long count);' % (kw, e.binary[0])))
    if 'ref' in forms:
        out += ref(e.cls)
    return out


def accessor_declarations(rows):
    out = []
    for row in declaration_order(rows):
        parts = accessor_declaration_parts(row)
        if not parts:
            continue
        out.append('')
        out.append('        /// %s' % row_comment(row))
        out += ['        ' + d for _, d in parts]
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


def nested_includes(rows):
    """The headers of the sequence classes the rows hold."""
    return sorted({'plexra/%s.h' % r.sequence.file for r in rows if r.sequence is not None})


def header_start(comment, where, file, cls, ops_header, includes, system_includes=()):
    """A generated header up to the public members of its class: the comment, the note, the guard,
    the includes and the class head."""
    guard = 'PLEXRA_%s_H' % file.upper()
    out = comment + ['//', '// ' + HEADER_NOTE % where, '#ifndef ' + guard, '#define ' + guard, '']
    if system_includes:
        out += ['#include <%s>' % i for i in system_includes] + ['']
    out += ['#include "plexra/%s.h"' % h for h in ('lumdefine', ops_header, 'lumtypes')]
    out += ['#include "%s"' % i for i in includes]
    out += ['', 'class PLEXRA_EXPORT %s : protected LumTypes {' % cls, 'public:']
    return out


def header_end(out):
    return wrap_long_lines('\n'.join(out + ['};', '', '#endif'])) + '\n'


def source_start(first_comment, where, file):
    """A generated source up to its anonymous namespace."""
    return ['// ' + first_comment, '// ' + HEADER_NOTE % where, '#include "plexra/%s.h"' % file, '',
            '#include <new>', '', 'namespace {']


def constructor(signature, inits, body):
    return [signature, '    : ' + ',\n      '.join(inits)] + body


def member_inits(rows, sequence_arg):
    """The member initialisers of a default constructor; a nested sequence gets sequence_arg."""
    return [('%s(%s)' % (r.keyword, sequence_arg)) if r.is_sequence else element_init(r) for r in rows]


def member_copies(rows):
    return ['%s(copy.%s)' % (r.keyword, r.keyword) for r in rows]


def assignment(signature, condition, rows):
    """A copy assignment that assigns every member when condition holds."""
    return ([signature, '{', '    if (%s) {' % condition]
            + ['        %s = copy.%s;' % (r.keyword, r.keyword) for r in rows]
            + ['    }', '    return *this;', '}', ''])


def empty_test(row):
    return '%s.isEmpty(%s)' % (row.keyword, '' if row.is_sequence else 'true')


def read_row(r, holder, module, indent, optional=False):
    """Reads one row from holder; optional: a type-3 element, read only when present."""
    args = ['"%s"' % r.vm, '"%s"' % r.type, module]
    if r.is_sequence:
        return cpp_call('%s.read' % r.keyword, [holder] + args, indent)
    fn = 'LumItemSupport::readOptional' if optional else 'getAndCheckElementFromDataset'
    return cpp_call(fn, [holder, r.keyword] + args, indent)


def write_row(r, holder, module, indent, optional=False):
    """Writes one row into holder; a sequence only while the result is good."""
    args = ['"%s"' % r.vm, '"%s"' % r.type, module]
    if r.is_sequence:
        return (['%sif (result.good())' % indent]
                + cpp_call('result = %s.write' % r.keyword, [holder] + args, indent + '    '))
    if optional:
        return cpp_call('LumItemSupport::writeOptional', ['result', holder, r.keyword] + args, indent)
    return cpp_call('addElementToDataset',
                    ['result', holder, 'new (std::nothrow) %s(%s)' % (r.element.cls, r.keyword)] + args, indent)


def gen_header(seq, classes):
    cls = seq.cls
    out = header_start(wrap_comment(class_comment(seq)), seq.where[0], seq.file, cls, 'lumseq',
                       nested_includes(seq.rows), system_includes=('cstddef',))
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
    return header_end(out)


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
    out = source_start('%s: the %s %s.' % (cls, split_words(seq.keyword), fmt_tag(seq.tag)),
                       seq.where[0], seq.file)
    out += ["// The module name under which the item's attributes and nested sequences are read,",
           '// written and logged.',
           'const char *const ModuleName = "%s";' % seq.module, '',
           'using Ops = LumSequenceOps<%s>;' % cls,
           '} // namespace', '']

    # Item construction, copy, assignment, destruction.
    out += constructor('%s::Item(const bool placeholder)' % item,
                       ['IsPlaceholder(placeholder)'] + member_inits(decl, 'placeholder'), ['{', '}', ''])
    out += constructor('%s::Item(const Item &copy)' % item,
                       ['LumTypes(copy)', 'IsPlaceholder(copy.IsPlaceholder)'] + member_copies(decl),
                       ['{', '}', ''])
    out += assignment('%s &%s::operator=(const Item &copy)' % (item, item), 'this != &copy && !IsPlaceholder',
                      decl)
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
    tests = [empty_test(r) for r in rows]
    out.append('    return ' + '\n        && '.join(tests) + ';')
    out += ['}', '']
    out.append('bool %s::isValid() const' % item)
    out += ['{', '    return !IsPlaceholder;', '}', '']
    reads = [line for r in rows for line in read_row(r, 'item', 'ModuleName', '    ', r.type not in ('1', '2'))]
    out.append('UtCondition %s::read(KelItem &item)' % item)
    out += guarded(['    clear();'] + reads + ['    return EC_Normal;'])
    writes = [line for r in rows for line in write_row(r, 'item', 'ModuleName', '    ', r.type not in ('1', '2'))]
    out.append('UtCondition %s::write(KelItem &item)' % item)
    out += guarded(['    UtCondition result = EC_Normal;'] + writes + ['    return result;'])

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


def guarded(body_lines, placeholder=True):
    """A function body; an item's accessors first refuse on a placeholder item."""
    test = ['    if (IsPlaceholder)', '        return EC_IllegalCall;'] if placeholder else []
    return ['{'] + test + body_lines + ['}', '']


def accessor_parts(owner, row, placeholder=True):
    """The accessor definitions of a row as (kind, lines), kind 'getter', 'setter' or 'ref', in
    the order vector, numeric, text getter, setter, number getter and setter, binary getter and
    setter, reference getters."""
    kw = row.keyword

    def body(lines):
        return guarded(lines, placeholder)

    def ref(cls):
        return [('ref', ['%s &%s::get%s()' % (cls, owner, kw), '{', '    return %s;' % kw, '}', '']),
                ('ref', ['const %s &%s::get%s() const' % (cls, owner, kw), '{', '    return %s;' % kw, '}', ''])]

    if row.is_sequence:
        return ref(row.cls)
    e = row.element
    forms = row.forms()
    out = []
    if 'vector' in forms:
        out.append(('getter', ['UtCondition %s::get%s(UtVector<double> &values) const' % (owner, kw)]
                    + body(['    return %s.getFloat64Vector(values);' % kw])))
    if 'numeric' in forms:
        out.append(('getter', ['UtCondition %s::get%s(%s &value, const unsigned long pos) const'
                               % (owner, kw, e.numeric[0])]
                    + body(['    return %s.%s(value, pos);' % (kw, e.numeric[1])])))
    if 'text' in forms:
        out.append(('getter', ['UtCondition %s::get%s(UtString &value, const signed long pos) const' % (owner, kw)]
                    + body(['    return getStringValueFromElement(%s, value, pos);' % kw])))
    if 'setter' in forms:
        out.append(('setter', ['UtCondition %s::set%s(const UtString &value, const bool check)' % (owner, kw)]
                    + body(['    if (check) {',
                            '        const UtCondition result = %s;' % check_call(row),
                            '        if (result.bad())',
                            '            return result;',
                            '    }',
                            '    return %s.putUtStringArray(value);' % kw])))
    if 'number' in forms:
        out.append(('getter', ['UtCondition %s::get%s(%s &value, const unsigned long pos) const'
                               % (owner, kw, e.number[0])]
                    + body(['    return %s.%s(value, pos);' % (kw, e.number[1])])))
    if 'numbersetter' in forms:
        out.append(('setter', ['UtCondition %s::set%s(const %s value, const unsigned long pos)'
                               % (owner, kw, e.number[0])]
                    + body(['    return %s.%s(value, pos);' % (kw, e.number[2])])))
    if 'binary' in forms:
        t, getter, _ = e.binary
        per = '' if t == 'unsigned char' else ' / 2'
        out.append(('getter', ['UtCondition %s::get%s(%s *&data, unsigned long *count) const' % (owner, kw, t)]
                    + body(['    const UtCondition result = %s.%s(data);' % (kw, getter),
                            '    if (count)',
                            '        *count = result.good() ? %s.getLength(EXS_LittleEndianImplicit, '
                            'EET_UndefinedLength)%s : 0;' % (kw, per),
                            '    return result;'])))
    if 'binarysetter' in forms:
        t, _, putter = e.binary
        out.append(('setter', ['UtCondition %s::set%s(const %s *data, const unsigned long count)' % (owner, kw, t)]
                    + body(['    return %s.%s(data, count);' % (kw, putter)])))
    if 'ref' in forms:
        out += ref(e.cls)
    return out


def accessor_definitions(item, row):
    return [line for _, lines in accessor_parts(item, row) for line in lines]


# --------------------------------------------------------------------------------------------
# Object classes
# --------------------------------------------------------------------------------------------

LEVEL_READER = {'patient': 'readPatientData', 'study': 'readStudyData', 'series': 'readSeriesData',
                'own': 'read'}


def object_row_comment(row, module):
    return '%s, %s' % (row_comment(row), module.name)


def module_summary(module):
    """How a module is read and written, for the class comment."""
    read = 'read by %s()' % LEVEL_READER[module.level]
    if module.gates:
        read += ' when the dataset holds %s' % ' or '.join(fmt_tag(t) for t in module.gates)
    written = 'written when present' if module.optional else 'always written'
    return '%s: %s, %s' % (module.name, read, written)


def object_declarations(row, kind):
    """The virtual getters or setters of an element row, in their virtual order."""
    return ['virtual ' + d for k, d in accessor_declaration_parts(row) if k == kind]


def object_members(obj):
    """(row, module) of every member, in declaration order: module order, then table order."""
    return [(r, m) for m in obj.modules for r in m.rows]


def gen_object_header(obj):
    cls = obj.cls
    members = object_members(obj)
    by_name = sorted(members, key=lambda rm: rm[0].keyword.encode('ascii'))
    elements = [(r, m) for r, m in by_name if not r.is_sequence]
    lines = ['%s: the object class of the storage SOP class %s.' % (cls, obj.uid)]
    if obj.doc:
        lines.append(obj.doc)
    lines.append('Its modules in declaration, read and write order:')
    comment = wrap_comment(lines)
    for m in obj.modules:
        summary = wrap_comment([module_summary(m)], prefix='//   ')
        comment += ['// - ' + summary[0][len('//   '):]] + summary[1:]
    out = header_start(comment, obj.where[0], obj.file, cls, 'lumiod', nested_includes(r for r, _ in members))
    out.append('    /// An empty object; SOPClassUID holds the storage SOP Class UID.')
    out.append('    %s();' % cls)
    out.append('    /// A deep copy (SOPClassUID as the source holds it).')
    out.append('    %s(const %s &copy);' % (cls, cls))
    out.append('    %s &operator=(const %s &copy);' % (cls, cls))
    out.append('    ~%s() override;' % cls)
    out.append('')
    out.append('    /// Empties every member, SOPClassUID included.')
    out.append('    virtual void clear();')
    out.append('    /// Whether the object may be written: always here; a derived class may refuse.')
    out.append('    virtual bool isValid();')
    out.append('    /// Clears the object, checks the dataset\'s SOP Class UID (RT_EC_InvalidValue when it is not')
    out.append('    /// the storage SOP Class UID) and reads every module; a gated module only when the dataset')
    out.append('    /// holds one of its gate tags. What the checks of the values find is logged, not returned.')
    out.append('    virtual UtCondition read(KelItem &dataset);')
    out.append('    /// The patient level, the study level (after the patient level) and the series level (after')
    out.append('    /// both): they neither clear the object nor check the SOP Class UID.')
    out.append('    virtual UtCondition readPatientData(KelItem &dataset);')
    out.append('    virtual UtCondition readStudyData(KelItem &dataset);')
    out.append('    virtual UtCondition readSeriesData(KelItem &dataset);')
    out.append('    /// Puts the storage SOP Class UID into SOPClassUID and writes the modules in order, an optional')
    out.append('    /// one only when present. The first failure (RT_EC_InvalidValue for an empty type-1 member)')
    out.append('    /// is returned and nothing is inserted after it; RT_EC_InvalidObject when isValid() is false.')
    out.append('    virtual UtCondition write(KelItem &dataset);')
    optional = [m for m in obj.modules if m.optional]
    if optional:
        out.append('')
        out.append('    /// Whether an optional module holds a value; with complete, whether each of its type-1')
        out.append('    /// members does (when it has any).')
        for m in optional:
            out.append('    virtual bool %s(bool complete = false);' % m.presence_test)
    out.append('')
    out.append('    // The getters, then the setters, by keyword.')
    for r, m in elements:
        decls = object_declarations(r, 'getter')
        if decls:
            out.append('    /// %s' % object_row_comment(r, m))
            out += ['    ' + d for d in decls]
    out.append('')
    for r, m in elements:
        out += ['    ' + d for d in object_declarations(r, 'setter')]
    refs = [(r, m) for r, m in members if r.is_sequence or 'ref' in r.forms()]
    if refs:
        out.append('')
        out.append('    // The sequences (and pixel data), by reference.')
        for r, m in refs:
            out += ['    ' + d for k, d in accessor_declaration_parts(r) if k == 'ref']
    out.append('')
    out.append('protected:')
    out.append('    /// RT_EC_InvalidValue unless the dataset\'s SOP Class UID is the storage SOP Class UID.')
    out.append('    UtCondition checkDatasetForReading(KelItem &dataset);')
    out.append('    /// Puts the storage SOP Class UID into SOPClassUID.')
    out.append('    void updateAttributes();')
    for m in obj.modules:
        out.append('')
        out.append('    // %s' % m.name)
        for r in m.rows:
            out.append('    %s %s;' % (r.cls if r.is_sequence else r.element.cls, r.keyword))
    return header_end(out)


def gen_object_source(obj):
    cls = obj.cls
    members = object_members(obj)
    by_name = sorted(members, key=lambda rm: rm[0].keyword.encode('ascii'))
    rows = [r for r, _ in members]
    out = source_start('%s: the object class of the storage SOP class %s.' % (cls, obj.uid), obj.where[0],
                       obj.file)
    out += ['// Checked on reading; put into SOPClassUID at construction and at every write.',
           'const char *const StorageSOPClassUID = "%s";' % obj.uid, '',
           '// The module names passed on reading and writing: they name the members in log messages.']
    out += ['const char *const %s = "%s";' % (m.name, m.name) for m in obj.modules]
    gated = [m for m in obj.modules if m.gates]
    if gated:
        out.append('')
        out.append('// The read gates: a gated module is read only when the dataset itself holds one of them.')
        for m in gated:
            tags = ['{0x%04X, 0x%04X}' % t for t in m.gates]
            one = 'constexpr KelTagKey %s[] = {%s};' % (m.gate_name, ', '.join(tags))
            if len(one) <= 110:
                out.append(one)
            else:
                out.append('constexpr KelTagKey %s[] = {' % m.gate_name)
                out += ['    %s,' % t for t in tags[:-1]] + ['    %s};' % tags[-1]]
    out += ['} // namespace', '']

    # Construction, copy, assignment, destruction.
    out += constructor('%s::%s()' % (cls, cls), member_inits(rows, 'false'),
                       ['{', '    updateAttributes();', '}', ''])
    # The base holds nothing to copy.
    out += constructor('%s::%s(const %s &copy)' % (cls, cls, cls), ['LumTypes()'] + member_copies(rows),
                       ['{', '}', ''])
    out += assignment('%s &%s::operator=(const %s &copy)' % (cls, cls, cls), 'this != &copy', rows)
    out += ['%s::~%s() = default;' % (cls, cls), '']

    out.append('void %s::clear()' % cls)
    out.append('{')
    out += ['    %s.clear();' % r.keyword for r in rows]
    out += ['}', '']
    out.append('bool %s::isValid()' % cls)
    out += ['{', '    return true;', '}', '']
    out.append('void %s::updateAttributes()' % cls)
    out += ['{', '    SOPClassUID.putString(StorageSOPClassUID);', '}', '']
    out.append('UtCondition %s::checkDatasetForReading(KelItem &dataset)' % cls)
    out += ['{', '    return LumIODSupport::checkSOPClass(dataset, StorageSOPClassUID, LUM_SOURCE_LOCATION);', '}', '']

    def read_module(m, indent):
        inner = indent + '    ' if m.gates else indent
        body = []
        for r in m.rows:
            body += read_row(r, 'dataset', m.name, inner)
        if not m.gates:
            return ['%s// %s' % (indent, m.name)] + body
        return (['%s// %s, read when the dataset holds one of its gate tags' % (indent, m.name),
                 '%sif (LumIODSupport::holdsAnyTag(dataset, %s)) {' % (indent, m.gate_name)]
                + body + ['%s}' % indent])

    def level_modules(level):
        return [m for m in obj.modules if m.level == level]

    def read_level_if_good(level):
        """The reads of a level's modules, made only while the result is good."""
        lines = []
        for m in level_modules(level):
            lines += read_module(m, '        ')
        return ['    if (result.good()) {'] + lines + ['    }'] if lines else []

    # readPatientData, readStudyData, readSeriesData, read.
    out.append('UtCondition %s::readPatientData(KelItem &dataset)' % cls)
    out.append('{')
    for m in level_modules('patient'):
        out += read_module(m, '    ')
    out.append('    return EC_Normal;')
    out += ['}', '']
    for level, below in (('study', 'readPatientData'), ('series', 'readStudyData')):
        out.append('UtCondition %s::%s(KelItem &dataset)' % (cls, LEVEL_READER[level]))
        out.append('{')
        out.append('    const UtCondition result = %s(dataset);' % below)
        out += read_level_if_good(level)
        out.append('    return result;')
        out += ['}', '']
    out.append('UtCondition %s::read(KelItem &dataset)' % cls)
    out.append('{')
    out.append('    clear();')
    out.append('    UtCondition result = checkDatasetForReading(dataset);')
    out.append('    if (result.good())')
    out.append('        result = readSeriesData(dataset);')
    out += read_level_if_good('own')
    out.append('    return result;')
    out += ['}', '']

    # write: every element copy goes to addElementToDataset, which inserts or drops it; sequences
    # only while the result is good.
    out.append('UtCondition %s::write(KelItem &dataset)' % cls)
    out.append('{')
    out.append('    if (!isValid())')
    out.append('        return RT_EC_InvalidObject;')
    out.append('    updateAttributes();')
    out.append('    UtCondition result = EC_Normal;')
    for m in obj.modules:
        indent = '        ' if m.optional else '    '
        body = []
        for r in m.rows:
            body += write_row(r, 'dataset', m.name, indent)
        if m.optional:
            out.append('    // %s, written when present' % m.name)
            out.append('    if (%s(false)) {' % m.presence_test)
            out += body
            out.append('    }')
        else:
            out.append('    // %s' % m.name)
            out += body
    out.append('    return result;')
    out += ['}', '']

    # Presence tests.
    for m in [m for m in obj.modules if m.optional]:
        def has(r):
            return '!' + empty_test(r)
        type1 = [r for r in m.rows if r.type == '1']
        anything = '    return ' + '\n        || '.join(has(r) for r in m.rows) + ';'
        if type1:
            out.append('bool %s::%s(const bool complete)' % (cls, m.presence_test))
            out.append('{')
            out.append('    if (complete)')
            out.append('        return ' + '\n            && '.join(has(r) for r in type1) + ';')
        else:
            out.append('bool %s::%s(bool /* complete: the module has no type-1 member */)' % (cls, m.presence_test))
            out.append('{')
        out.append(anything)
        out += ['}', '']

    # Accessors: getters, then setters, by keyword; then the reference getters.
    parts = {r.keyword: accessor_parts(cls, r, placeholder=False) for r, _ in members}
    for kind in ('getter', 'setter'):
        for r, _ in by_name:
            for k, lines in parts[r.keyword]:
                if k == kind:
                    out += lines
    for r, _ in members:
        for k, lines in parts[r.keyword]:
            if k == 'ref':
                out += lines
    while out and out[-1] == '':
        out.pop()
    return wrap_long_lines('\n'.join(out)) + '\n'


def gen_umbrella(handwritten, schema):
    out = ['// plexra: every public header of the library.',
           '// Generated by tools/gen_plexra.py; the sequence and object classes come from plexra/schema/.',
           '#ifndef PLEXRA_PLEXRA_H', '#define PLEXRA_PLEXRA_H', '']
    out += ['#include "plexra/%s"' % h for h in handwritten]
    out.append('')
    out += ['#include "plexra/%s.h"' % s.file for s in sorted(schema.sequences, key=lambda s: s.file)
            if not s.handwritten]
    if schema.objects:
        out.append('')
        out += ['#include "plexra/%s.h"' % o.file for o in sorted(schema.objects, key=lambda o: o.file)]
    out += ['', '#endif']
    return '\n'.join(out) + '\n'


def gen_rows_table(schema):
    out = ['// Generated by tools/gen_plexra.py: every row of every generated class and module table (and',
           "// each object's rows as it holds them), and each sequence class with its own tag, for the",
           '// check against the dictionary.',
           '// {class or module, keyword, group, element, VR ("SQ" for sequences), VM or card, type, file, line}']

    def row_line(owner, r):
        vrs = 'SQ' if r.is_sequence else '/'.join(r.element.dict_vrs)
        return ('{"%s", "%s", 0x%04X, 0x%04X, "%s", "%s", "%s", "%s", %d},'
                % ((owner, r.keyword) + r.tag + (vrs, r.vm, r.type) + r.where))

    for seq in sorted(schema.sequences, key=lambda s: s.cls):
        out.append('{"%s", "%s", 0x%04X, 0x%04X, "SQ", "", "", "%s", %d},'
                   % ((seq.cls, seq.keyword) + seq.tag + seq.where))
        out += [row_line(seq.cls, r) for r in ([] if seq.handwritten else seq.rows)]
    for module in sorted(schema.modules, key=lambda m: m.name):
        out += [row_line(module.name, r) for r in module.rows]
    for obj in sorted(schema.objects, key=lambda o: o.cls):
        out += [row_line(obj.cls, r) for r in obj.rows]
    return '\n'.join(out) + '\n'


def table_columns(r):
    """The vr, elementClass and nestedClass columns of a row in the class tables."""
    if r.is_sequence:
        return 'SQ', '', r.cls
    return r.element.vr, r.element.cls, ''


def gen_sequence_classes_table(schema):
    """An X-macro table of every generated sequence class with its rows, so that one test template
    can be instantiated for each class."""
    out = ['// Generated by tools/gen_plexra.py: every generated sequence class with the rows of its item,',
           '// in table order. Define both macros before including:',
           '//   PLEXRA_SEQUENCE_CLASS(cls, keyword, group, element, module, where, rows)',
           '//   PLEXRA_SEQUENCE_ROW(keyword, group, element, vr, elementClass, vm, type, nestedClass)',
           "// module: the module name the item passes for its attributes; where: the class's table;",
           '// rows: a run of PLEXRA_SEQUENCE_ROW entries. A nested sequence row has vr "SQ", elementClass ""',
           '// and the class name in nestedClass (a class missing from this table is written by hand);',
           '// an element row has nestedClass "" and vr "PX" for pixel data.']
    for seq in sorted(schema.sequences, key=lambda s: s.cls):
        if seq.handwritten:
            continue
        out.append('PLEXRA_SEQUENCE_CLASS(%s, "%s", 0x%04X, 0x%04X, "%s", "%s:%d",'
                   % ((seq.cls, seq.keyword) + seq.tag + (seq.module,) + seq.where))
        rows = []
        for r in seq.rows:
            vr, ecls, nested = table_columns(r)
            rows.append('    PLEXRA_SEQUENCE_ROW("%s", 0x%04X, 0x%04X, "%s", "%s", "%s", "%s", "%s")'
                        % ((r.keyword,) + r.tag + (vr, ecls, r.vm, r.type, nested)))
        rows[-1] += ')'
        out += rows
    return '\n'.join(out) + '\n'


def gen_object_classes_table(schema):
    """An X-macro table of every object class with its members, for tests over whole objects."""
    out = ['// Generated by tools/gen_plexra.py: every object class with its members in declaration order.',
           '// Define both macros before including:',
           '//   PLEXRA_OBJECT_CLASS(cls, sopClassUID, where, rows)',
           '//   PLEXRA_OBJECT_ROW(module, keyword, group, element, vr, elementClass, vm, type, nestedClass)',
           '// with the columns of plexra_sequence_classes.inc; module is the module name of the member.']
    for obj in sorted(schema.objects, key=lambda o: o.cls):
        out.append('PLEXRA_OBJECT_CLASS(%s, "%s", "%s:%d",' % ((obj.cls, obj.uid) + obj.where))
        rows = []
        for m in obj.modules:
            for r in m.rows:
                vr, ecls, nested = table_columns(r)
                rows.append('    PLEXRA_OBJECT_ROW("%s", "%s", 0x%04X, 0x%04X, "%s", "%s", "%s", "%s", "%s")'
                            % ((m.name, r.keyword) + r.tag + (vr, ecls, r.vm, r.type, nested)))
        rows[-1] += ')'
        out += rows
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
    for obj in schema.objects:
        files[os.path.join(out_dir, 'include', 'plexra', obj.file + '.h')] = ('object header', obj)
        files[os.path.join(out_dir, 'src', obj.file + '.cc')] = ('object source', obj)
    files[os.path.join(out_dir, 'include', 'plexra', 'plexra.h')] = ('umbrella', None)
    files[os.path.join(out_dir, 'testsupport', 'plexra_schema_rows.inc')] = ('rows', None)
    files[os.path.join(out_dir, 'testsupport', 'plexra_sequence_classes.inc')] = ('classes', None)
    files[os.path.join(out_dir, 'testsupport', 'plexra_object_classes.inc')] = ('objects', None)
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
    # A generated header must not stand beside a hand-written one of the same name.
    missing += ['%s:%d: error: %s would be generated as %s.h, which %s already holds by hand'
                % (c.where + (c.cls, c.file, args.include_dir))
                for c in [s for s in schema.sequences if not s.handwritten] + schema.objects
                if os.path.exists(os.path.join(args.include_dir, c.file + '.h'))]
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
        elif kind == 'object header':
            text = gen_object_header(seq)
        elif kind == 'object source':
            text = gen_object_source(seq)
        elif kind == 'umbrella':
            text = gen_umbrella(handwritten, schema)
        elif kind == 'rows':
            text = gen_rows_table(schema)
        elif kind == 'classes':
            text = gen_sequence_classes_table(schema)
        else:
            text = gen_object_classes_table(schema)
        write_if_changed(path, text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
