"""Reading the schema tables: one block per header line (item, sequence, module, object), its
rows indented below it. Malformed lines are collected in Errors with their file and line."""

import re

from .elements import ELEMENTS
from .model import (ACCESS_FLAGS, CHANGE_OPTIONS, CLASS_RE, HANDWRITTEN, IOD_CLASS_RE, LEVELS,
                    MODULE_NAME_RE, MODULE_OPTIONS, NAME_RE, OBJECT_OPTIONS, PLACE_OPTIONS,
                    SEQUENCE_OPTIONS, TAG_RE, TYPES, UID_RE, USE_OPTIONS, VM_RE, Deviation, Include,
                    ItemLayout, Module, ModuleUse, ObjectClass, Row, Sequence)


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
            elif isinstance(block, ItemLayout) and block.handwritten:
                errors.add(where, 'item %s is written by hand and takes no rows' % block.name)
            else:
                row = parse_row(tokens, where, errors)
                if row is not None:
                    block.entries.append(row)
            continue
        kind = tokens[0]
        block_doc, doc = ' '.join(doc), []
        if kind == 'item':
            if len(tokens) not in (2, 3) or not NAME_RE.match(tokens[1]) or tokens[2:] not in ([], [HANDWRITTEN]):
                errors.add(where, 'malformed item header (expected: item NAME [%s])' % HANDWRITTEN)
                block = None
                continue
            block = ItemLayout(where, tokens[1], block_doc, handwritten=len(tokens) == 3)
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
                block.own_layout = ItemLayout(where, cls + '::Item', block_doc, owner=block)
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
                errors.add(where, 'malformed object header (expected: object Lum<Object>IOD uid=UID [file=NAME] [ownclear])')
                block = None
                continue
            options = parse_options(tokens[2:], OBJECT_OPTIONS, where, errors)
            if 'uid' not in options:
                errors.add(where, '%s has no storage SOP Class UID (uid=...)' % tokens[1])
            elif not UID_RE.match(str(options['uid'])):
                errors.add(where, "malformed UID '%s'" % options['uid'])
            if options.get('ownclear', True) is not True:
                errors.add(where, "ownclear takes no value")
            block = ObjectClass(where, tokens[1], options, block_doc)
            schema.objects.append(block)
        else:
            errors.add(where, "unknown block '%s' (item, sequence, module or object)" % kind)
            block = None
