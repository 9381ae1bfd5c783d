"""Resolving and checking the tables read by parse: items and their includes, nested classes,
nesting cycles, modules and the objects that hold them with their deviations, and every row
against keldata's data dictionary."""

import copy

from .elements import ELEMENTS
from .model import LEVELS, Include, ModuleClass, ObjectModule, Row, fmt_tag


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
        if seq.item_name is not None:
            if seq.item_name not in layouts:
                errors.add(seq.where, "unknown item '%s'" % seq.item_name)
            else:
                seq.layout = layouts[seq.item_name]
        else:
            seq.layout = seq.own_layout
        if seq.layout is not None:
            seq.layout.users.append(seq)

    def rows_of(layout, stack):
        if layout.rows is not None:
            return layout.rows
        if layout.handwritten:
            layout.rows = []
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
            if included.handwritten:
                errors.add(entry.where, "item '%s' is written by hand: it has no rows to include" % entry.item)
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
        if not rows and not layout.handwritten:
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
        if mark == 'done' or seq.layout is None or seq.layout.rows is None:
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
    check_layout_files(schema, errors)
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
    shared = {}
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
            if use.deviations:
                held.base = ModuleClass(module, held.rows, owner=obj, where=use.where)
            else:
                held.base = shared.setdefault(module.name, ModuleClass(module, module.rows))
            held.base.users.append(obj)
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


def check_layout_files(schema, errors):
    """A shared item layout and a module class have a header and source of their own: their name
    must be free."""
    files = {s.file: s.cls for s in schema.sequences}
    files.update({o.file: o.cls for o in schema.objects})
    for layout in schema.layouts + schema.handwritten_layouts:
        if layout.owner is None and layout.file in files:
            errors.add(layout.where, "item '%s' would be generated as %s.h, which %s already uses"
                       % (layout.name, layout.file, files[layout.file]))
        files.setdefault(layout.file, layout.cls)
    for base in schema.module_classes:
        if base.file in files:
            errors.add(base.where, "module '%s' would be generated as %s.h, which %s already uses"
                       % (base.name, base.file, files[base.file]))


def check_dictionary(schema, dictionary, errors):
    """Every sequence class's own tag and keyword, and every row (in its item, module or object
    deviation), against the data dictionary: the tag is known, its keyword is the row's, its VR
    one the row's class accepts, and a type-1 row does not require a retired attribute."""

    def check(where, keyword, tag, vrs, type_):
        entry = dictionary.find(tag)
        if entry is None:
            errors.add(where, '%s %s: the data dictionary has no attribute of that tag' % (keyword, fmt_tag(tag)))
            return
        if entry.keyword != keyword:
            errors.add(where, '%s %s: the data dictionary names that tag %s' % (keyword, fmt_tag(tag), entry.keyword))
        if entry.vr not in vrs:
            errors.add(where, '%s %s: the data dictionary gives VR %s, the row %s'
                       % (keyword, fmt_tag(tag), entry.vr, '/'.join(vrs)))
        if entry.retired and type_.startswith('1'):
            errors.add(where, '%s %s is retired: a type-%s row cannot require it' % (keyword, fmt_tag(tag), type_))

    for seq in schema.sequences:
        if seq.tag is not None:
            check(seq.where, seq.keyword, seq.tag, ['SQ'], '')
    seen = set()

    def check_row(row):
        if id(row) in seen:
            return
        seen.add(id(row))
        vrs = ['SQ'] if row.is_sequence else row.element.dict_vrs
        check(row.where, row.keyword, row.tag, vrs, row.type)

    for layout in schema.items + [s.own_layout for s in schema.sequences if s.own_layout is not None]:
        for entry in layout.entries:
            if isinstance(entry, Row):
                check_row(entry)
    for module in schema.modules:
        for row in module.rows:
            check_row(row)
    for obj in schema.objects:
        for row in obj.rows:
            check_row(row)
