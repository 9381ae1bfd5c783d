"""The module classes: one class per module of an object, Lum<Module> (shared by every object that
holds the module as tabled) or Lum<Module>Of<Object> (an object's own, when it deviates from the
table). It holds the module's members in table order with their construction, copy, clear, read,
write and presence test; the object classes derive from them and keep the accessors, the gates,
the levels and the virtual functions. So no object source constructs or copies every member in
one function, and the modules that several objects share exist once."""

from . import cpp
from .cpp import (assignment, constructor, member_copies, member_declarations, member_inits, read_row,
                  row_comment, split_words, wrap_comment, write_row)


def module_comment(base):
    users = [o.cls for o in base.users]
    if base.owner is not None:
        lines = ['%s: the members of the %s as %s holds it (its rows differ from the module table).'
                 % (base.cls, split_words(base.name), base.owner.cls)]
    else:
        lines = ['%s: the members of the %s, as every object class holding it as tabled has them (%s).'
                 % (base.cls, split_words(base.name), ', '.join(users))]
    if base.doc:
        lines.append(base.doc)
    lines.append('The object classes derive from it and keep the accessors; here the members are built, copied, '
                 'cleared, read and written in table order, under the module name "%s".' % base.name)
    return wrap_comment(lines)


def gen_module_header(base):
    cls = base.cls
    out = cpp.header_start(module_comment(base), base.where[0], base.file,
                           ['keldata/keldata.h', 'plexra/lumdefine.h', 'plexra/lumtypes.h', 'utcore/utcond.h']
                           + cpp.nested_includes(base.rows))
    out.append('')
    out.append('class PLEXRA_EXPORT %s {' % cls)
    out.append('protected:')
    out += cpp.lifetime_declarations(cls, '', destructor=None)
    out.append('')
    out.append('    /// Empties every member.')
    out.append('    void clear%s();' % base.name)
    out.append('    /// Reads every member from the dataset; what the value checks find is logged, not returned.')
    out.append('    void read%s(KelItem &dataset);' % base.name)
    out.append('    /// Writes every member into the dataset while the result is good (the first failure stays).')
    out.append('    void write%s(UtCondition &result, KelItem &dataset);' % base.name)
    out.append('    /// Whether a member holds a value; with complete, whether each type-1 member does (when')
    out.append('    /// there is one).')
    out.append('    bool %s(bool complete);' % base.presence_test)
    out.append('')
    out.append('    // The members in table order:')
    for r in base.rows:
        out.append('    /// %s' % row_comment(r))
        out += member_declarations([r])
    out.append('};')
    return cpp.header_end(out)


def gen_module_source(base):
    cls = base.cls
    rows = base.rows
    out = cpp.source_start('%s: the members of the %s.' % (cls, split_words(base.name)), base.where[0], base.file,
                           ['plexra/lumseq.h', 'plexra/lumtypes.h', cpp.STRINGS_HEADER])
    out += ['using namespace %s;' % cpp.STRINGS_NAMESPACE, '',
            'namespace {', '// The module name passed on reading and writing: it names the members in log messages.',
            'const char *const ModuleName = "%s";' % base.name, '} // namespace', '']
    out += constructor('%s::%s()' % (cls, cls), member_inits(rows, 'false'), ['{', '}', ''])
    out += constructor('%s::%s(const %s &copy)' % (cls, cls, cls), member_copies(rows), ['{', '}', ''])
    out += assignment('%s &%s::operator=(const %s &copy)' % (cls, cls, cls), 'this != &copy', rows)
    out += ['%s::~%s() = default;' % (cls, cls), '']
    out += ['void %s::clear%s()' % (cls, base.name), '{']
    out += ['    %s.clear();' % r.keyword for r in rows]
    out += ['}', '']
    out += ['void %s::read%s(KelItem &dataset)' % (cls, base.name), '{']
    out += [line for r in rows for line in read_row(r, 'dataset', 'ModuleName', '    ')]
    out += ['}', '']
    out += ['void %s::write%s(UtCondition &result, KelItem &dataset)' % (cls, base.name), '{']
    out += [line for r in rows for line in write_row(r, 'dataset', 'ModuleName', '    ')]
    out += ['}', '']
    out += cpp.presence_test(cls, base.presence_test, rows)
    return cpp.finish(out)
