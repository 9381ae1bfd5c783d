"""The model of the schema tables: item layouts and their rows, sequence classes, module tables
and object classes, as parse reads them and check resolves them."""

import re

from . import elements

TYPES = {'1', '1C', '2', '2C', '3'}
HANDWRITTEN = 'handwritten'   # the mark of an item layout whose class is written by hand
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
LEVEL_READER = {'patient': 'readPatientData', 'study': 'readStudyData', 'series': 'readSeriesData',
                'own': 'read'}
MODULE_NAME_RE = re.compile(r'^[A-Z][A-Za-z0-9]*Module$')
OBJECT_OPTIONS = {'uid', 'file', 'ownclear'}
USE_OPTIONS = {'level', 'gates', 'optional', 'required'}
CHANGE_OPTIONS = {'type', 'vm', 'class', 'access'}
PLACE_OPTIONS = {'before', 'after'}
IOD_CLASS_RE = re.compile(r'^Lum[A-Za-z0-9]+IOD$')
UID_RE = re.compile(r'^(0|[1-9][0-9]*)(\.(0|[1-9][0-9]*))+$')


def fmt_tag(tag):
    return '(%04X,%04X)' % tag


def stem_of(where):
    """The base name of the schema file a block comes from (codes for plexra/schema/codes.schema)."""
    name = where[0].replace('\\', '/').rsplit('/', 1)[-1]
    return name[:-len('.schema')] if name.endswith('.schema') else name


class Row:
    """One attribute of an item, module or object: an element member or a nested sequence member."""

    def __init__(self, where, keyword, tag, cls, vm, type_, access):
        self.where = where
        self.keyword = keyword
        self.tag = tag
        self.cls = cls
        self.vm = vm
        self.type = type_
        self.access = access
        self.element = elements.ELEMENTS.get(cls)
        self.sequence = None      # the nested Sequence, once resolved

    @property
    def is_sequence(self):
        return self.element is None

    @property
    def member_class(self):
        if self.is_sequence:
            return self.cls
        # A member whose getter hands out a writable pointer holds bytes of its own.
        return elements.OWNED_BINARY if 'binary' in self.forms() else self.element.cls

    @property
    def optional(self):
        """Whether the row is neither type 1 nor type 2: absent on reading or empty on writing,
        it is left alone without a message."""
        return self.type not in ('1', '2')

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
    """An item layout: the rows that every class naming it holds in its items. Its code exists
    once, as the class Lum<Name>Item that each of those classes' Item derives from."""

    def __init__(self, where, name, doc, owner=None, handwritten=False):
        self.where = where
        self.name = name
        self.doc = doc
        self.owner = owner        # the Sequence of a layout of one (rows under the sequence line)
        # An item with no table of its own (a behaviour no table can carry): Lum<Name>Item is
        # written by hand, and the classes naming it are generated around it as for any layout.
        self.handwritten = handwritten
        self.entries = []         # Row or Include, in table order
        self.rows = None          # resolved rows
        self.users = []           # the generated Sequences whose items have this layout

    @property
    def cls(self):
        if self.owner is not None:
            return 'Lum%sItem' % self.owner.cls[len('Lum'):]
        return 'Lum%sItem' % self.name

    @property
    def file(self):
        """The header and source the layout lives in: its own, or its one class's."""
        return self.owner.file if self.owner is not None else self.cls.lower()

    @property
    def stem(self):
        return stem_of(self.where)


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

    @property
    def rows(self):
        return self.layout.rows

    @property
    def tabled(self):
        """Whether its item has rows of a table (not a hand-written item): the table-driven tests
        run over it."""
        return not self.layout.handwritten

    @property
    def stem(self):
        return stem_of(self.where)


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


class ModuleClass:
    """The class of a module's members that the object classes derive from: Lum<Module>, shared by
    every object holding the module as tabled, or Lum<Module>Of<Object> for an object that deviates
    from the table. It holds the members and their construction, copy, clear, read and write."""

    def __init__(self, module, rows, owner=None, where=None):
        self.module = module
        self.name = module.name
        self.rows = rows
        self.owner = owner        # the ObjectClass of a variant
        self.where = where or module.where
        self.doc = module.doc
        self.users = []           # the ObjectClasses deriving from it

    @property
    def cls(self):
        if self.owner is None:
            return 'Lum' + self.name
        return 'Lum%sOf%s' % (self.name, self.owner.cls[len('Lum'):-len('IOD')])

    @property
    def file(self):
        return self.cls.lower()

    @property
    def presence_test(self):
        return 'holds' + self.name


class ObjectModule:
    """A module as one object holds it: the module table with the object's deviations applied."""

    def __init__(self, module, use, rows):
        self.module = module
        self.name = module.name
        self.where = use.where
        self.doc = module.doc
        self.rows = rows
        self.base = None          # its ModuleClass, once resolved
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
        # read() empties the object with the object class's own clear(), not a derived class's
        self.own_clear = options.get('ownclear') is True
        self.modules = []         # ObjectModule, resolved

    @property
    def rows(self):
        return [r for m in self.modules for r in m.rows]


class Schema:
    def __init__(self):
        self.items = []
        self.sequences = []
        self.modules = []
        self.objects = []

    @property
    def tabled_sequences(self):
        return [s for s in self.sequences if s.tabled]

    @property
    def handwritten_layouts(self):
        return [i for i in self.items if i.handwritten]

    @property
    def module_classes(self):
        """Every module class that an object derives from, each once, in table order."""
        out = []
        for obj in self.objects:
            for held in obj.modules:
                if held.base is not None and held.base not in out:
                    out.append(held.base)
        return out

    @property
    def layouts(self):
        """Every generated item layout that a class uses, each once, in table order (a hand-written
        one is not generated)."""
        out = []
        for seq in self.sequences:
            if seq.layout is not None and not seq.layout.handwritten and seq.layout not in out:
                out.append(seq.layout)
        return out
