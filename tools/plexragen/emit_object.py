"""The object classes: one header and source per object, its members module by module, read by
level and under each module's gate, written module by module (an optional module when present),
with presence tests and the accessors of every element member in virtual-table order."""

from . import cpp
from .cpp import (accessor_declaration_parts, accessor_parts, assignment, constructor, cpp_call, empty_test,
                  member_copies, member_inits, read_row, row_args, row_comment, wrap_comment, write_row)
from .model import LEVEL_READER, fmt_tag



def object_write_row(r, module, indent):
    """Writes one member into the dataset: an element copy only while the result is good, so that
    the first failure is what write returns; a sequence only while the result is good."""
    if r.is_sequence:
        return write_row(r, 'dataset', module, indent)
    return cpp_call('LumIODSupport::writeElement', ['result', 'dataset', r.keyword] + row_args(r, module), indent)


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
    out = cpp.header_start(comment, obj.where[0], obj.file,
                           ['plexra/lumdefine.h', 'plexra/lumiod.h', 'plexra/lumtypes.h']
                           + cpp.nested_includes(r for r, _ in members))
    out += ['', 'class PLEXRA_EXPORT %s : protected LumTypes {' % cls, 'public:']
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
    out.append('};')
    return cpp.header_end(out)


def gen_object_source(obj):
    cls = obj.cls
    members = object_members(obj)
    by_name = sorted(members, key=lambda rm: rm[0].keyword.encode('ascii'))
    rows = [r for r, _ in members]
    out = cpp.source_start('%s: the object class of the storage SOP class %s.' % (cls, obj.uid), obj.where[0],
                           obj.file, [cpp.STRINGS_HEADER])
    out += ['using namespace %s;' % cpp.STRINGS_NAMESPACE, '', 'namespace {',
            '// Checked on reading; put into SOPClassUID at construction and at every write.',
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

    # write: while the result is good, every element copy goes to addElementToDataset, which
    # inserts or drops it, and every sequence writes itself.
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
            body += object_write_row(r, m.name, indent)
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
    return cpp.finish(out)
