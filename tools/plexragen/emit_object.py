"""The object classes: one header and source per object. The object derives from the class of
each of its modules (emit_module), which holds that module's members, so that its members stand
module by module in table order; the object reads the modules by level and under each module's
gate, writes them in order (an optional module when present), and has the presence tests and the
accessors of every element member in virtual-table order."""

from . import cpp
from .cpp import accessors, row_comment, wrap_comment
from .model import LEVEL_READER, fmt_tag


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
    return ['virtual ' + a.declaration() for a in accessors(row) if a.kind == kind]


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
    out = cpp.header_start(comment, obj.where[0], obj.file,
                           ['plexra/lumdefine.h', 'plexra/lumiod.h', 'plexra/lumtypes.h']
                           + ['plexra/%s.h' % m.base.file for m in obj.modules])
    out += ['']
    # One base per module, in module order: the members stand module by module.
    bases = ['protected LumTypes'] + ['protected %s' % m.base.cls for m in obj.modules]
    head = 'class PLEXRA_EXPORT %s : ' % cls
    out.append(head + bases[0] + ',')
    out += [' ' * len(head) + b + ',' for b in bases[1:-1]]
    out.append(' ' * len(head) + bases[-1] + ' {')
    out.append('public:')
    out.append('    /// An empty object; SOPClassUID holds the storage SOP Class UID.')
    out += cpp.lifetime_declarations(cls, '', copy_note='A deep copy (SOPClassUID as the source holds it).')
    out.append('')
    out.append('    /// Empties every member, SOPClassUID included.')
    out.append('    virtual void clear();')
    out.append('    /// Whether the object may be written: always here; a derived class may refuse.')
    out.append('    virtual bool isValid();')
    out.append('    /// Clears the object, checks the dataset\'s SOP Class UID (RT_EC_InvalidValue when it is not')
    out.append('    /// the storage SOP Class UID) and reads every module; a gated module only when the dataset')
    out.append('    /// holds one of its gate tags. What the checks of the values find is logged, not returned.')
    out.append('    /// Memory running out is EC_MemoryExhausted, and the object is then cleared.')
    out.append('    virtual UtCondition read(KelItem &dataset);')
    out.append('    /// The patient level, the study level (after the patient level) and the series level (after')
    out.append('    /// both): they neither clear the object nor check the SOP Class UID. Memory running out is')
    out.append('    /// EC_MemoryExhausted, what was read before stays.')
    out.append('    virtual UtCondition readPatientData(KelItem &dataset);')
    out.append('    virtual UtCondition readStudyData(KelItem &dataset);')
    out.append('    virtual UtCondition readSeriesData(KelItem &dataset);')
    out.append('    /// Puts the storage SOP Class UID into SOPClassUID and writes the modules in order, an optional')
    out.append('    /// one only when present. The first failure (RT_EC_InvalidValue for an empty type-1 member)')
    out.append('    /// is returned and nothing is inserted after it; RT_EC_InvalidObject when isValid() is false;')
    out.append('    /// EC_MemoryExhausted when memory runs out. The object is not changed by a failure.')
    out.append('    virtual UtCondition write(KelItem &dataset);')
    optional = [m for m in obj.modules if m.optional]
    if optional:
        out.append('')
        out.append('    /// Whether an optional module holds a value; with complete, whether each of its type-1')
        out.append('    /// members does (when it has any).')
        for m in optional:
            out.append('    virtual bool %s(bool complete = false);' % m.presence_test)
    out += cpp.accessor_note([r for r, _ in members], item=False)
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
            out += ['    ' + a.declaration() for a in accessors(r) if a.kind == 'ref']
    out.append('')
    out.append('protected:')
    out.append('    /// RT_EC_InvalidValue unless the dataset\'s SOP Class UID is the storage SOP Class UID.')
    out.append('    UtCondition checkDatasetForReading(KelItem &dataset);')
    out.append('    /// Puts the storage SOP Class UID into SOPClassUID; EC_MemoryExhausted when it cannot.')
    out.append('    UtCondition updateAttributes();')
    out.append('};')
    return cpp.header_end(out)


def gen_object_source(obj):
    cls = obj.cls
    members = object_members(obj)
    by_name = sorted(members, key=lambda rm: rm[0].keyword.encode('ascii'))
    out = cpp.source_start('%s: the object class of the storage SOP class %s.' % (cls, obj.uid), obj.where[0],
                           obj.file, [cpp.STRINGS_HEADER])
    out += ['using namespace %s;' % cpp.STRINGS_NAMESPACE, '', 'namespace {',
            '// Checked on reading; put into SOPClassUID at construction and at every write.',
            'const char *const StorageSOPClassUID = "%s";' % obj.uid]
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

    # Construction, copy, assignment, destruction: the module classes do the members.
    bases = [m.base.cls for m in obj.modules]
    out += cpp.constructor('%s::%s()' % (cls, cls), ['%s()' % b for b in bases],
                           ['{', '    updateAttributes();', '}', ''])
    # LumTypes holds nothing to copy.
    out += cpp.constructor('%s::%s(const %s &copy)' % (cls, cls, cls),
                           ['LumTypes()'] + ['%s(copy)' % b for b in bases], ['{', '}', ''])
    out += ['%s &%s::operator=(const %s &copy)' % (cls, cls, cls), '{', '    if (this != &copy) {']
    out += ['        %s::operator=(copy);' % b for b in bases]
    out += ['    }', '    return *this;', '}', '']
    out += ['%s::~%s() = default;' % (cls, cls), '']

    out.append('void %s::clear()' % cls)
    out.append('{')
    out += ['    clear%s();' % m.name for m in obj.modules]
    out += ['}', '']
    out.append('bool %s::isValid()' % cls)
    out += ['{', '    return true;', '}', '']
    out.append('UtCondition %s::updateAttributes()' % cls)
    out += ['{', '    return SOPClassUID.putString(StorageSOPClassUID);', '}', '']
    out.append('UtCondition %s::checkDatasetForReading(KelItem &dataset)' % cls)
    out += ['{', '    return LumIODSupport::checkSOPClass(dataset, StorageSOPClassUID, LUM_SOURCE_LOCATION);', '}', '']

    def read_module(m, indent):
        if not m.gates:
            return ['%sread%s(dataset);' % (indent, m.name)]
        return ['%sif (LumIODSupport::holdsAnyTag(dataset, %s))' % (indent, m.gate_name),
                '%s    read%s(dataset);' % (indent, m.name)]

    def level_modules(level):
        return [m for m in obj.modules if m.level == level]

    # readPatientData, readStudyData, readSeriesData, read; a gated module only when the dataset
    # holds one of its gate tags. Memory running out below a read or write (thrown as
    # std::bad_alloc by the module reads) is its EC_MemoryExhausted.
    def guarded(lines):
        return (['    return LumItemSupport::guardMemory([&]() -> UtCondition {']
                + ['    ' + line if line else line for line in lines] + ['    });'])

    out.append('UtCondition %s::readPatientData(KelItem &dataset)' % cls)
    out.append('{')
    out += guarded([line for m in level_modules('patient') for line in read_module(m, '    ')]
                   + ['    return EC_Normal;'])
    out += ['}', '']
    for level, below in (('study', 'readPatientData'), ('series', 'readStudyData')):
        out.append('UtCondition %s::%s(KelItem &dataset)' % (cls, LEVEL_READER[level]))
        out.append('{')
        out.append('    const UtCondition result = %s(dataset);' % below)
        if level_modules(level):
            out.append('    if (result.bad())')
            out.append('        return result;')
            out += guarded([line for m in level_modules(level) for line in read_module(m, '    ')]
                           + ['    return EC_Normal;'])
        else:
            out.append('    return result;')
        out += ['}', '']
    clear = '%sclear();' % ('%s::' % cls if obj.own_clear else '')
    out.append('UtCondition %s::read(KelItem &dataset)' % cls)
    out.append('{')
    out.append('    ' + clear)
    out.append('    UtCondition result = checkDatasetForReading(dataset);')
    out.append('    if (result.good())')
    out.append('        result = readSeriesData(dataset);')
    own = [line for m in level_modules('own') for line in read_module(m, '    ')]
    if own:
        out.append('    if (result.good())')
        out.append('        result = LumItemSupport::guardMemory([&]() -> UtCondition {')
        out += ['        ' + line for line in own] + ['            return EC_Normal;', '        });']
    out.append('    // Nothing half read stays.')
    out.append('    if (result == EC_MemoryExhausted)')
    out.append('        ' + clear)
    out.append('    return result;')
    out += ['}', '']

    # write: the modules in order, an optional one when present; each writes while the result is good.
    out.append('UtCondition %s::write(KelItem &dataset)' % cls)
    out.append('{')
    out.append('    if (!isValid())')
    out.append('        return RT_EC_InvalidObject;')
    out.append('    UtCondition result = updateAttributes();')
    out.append('    if (result.bad())')
    out.append('        return result;')
    writes = []
    for m in obj.modules:
        if m.optional:
            writes.append('    if (%s(false))' % m.presence_test)
            writes.append('        write%s(result, dataset);' % m.name)
        else:
            writes.append('    write%s(result, dataset);' % m.name)
    out += guarded(writes + ['    return result;'])
    out += ['}', '']

    # Presence tests: the module class's.
    for m in [m for m in obj.modules if m.optional]:
        out += ['bool %s::%s(const bool complete)' % (cls, m.presence_test), '{',
                '    return %s(complete);' % m.base.presence_test, '}', '']

    # Accessors: getters, then setters, by keyword; then the reference getters.
    parts = {r.keyword: accessors(r) for r, _ in members}
    for kind, order in (('getter', by_name), ('setter', by_name), ('ref', members)):
        for r, _ in order:
            for a in parts[r.keyword]:
                if a.kind == kind:
                    out += a.definition(cls, placeholder=False)
    return cpp.finish(out)
