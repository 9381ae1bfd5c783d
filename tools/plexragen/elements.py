"""The element classes a row's class column may name, and the accessor forms each one gets.

The VR and its keldata element class come from keldata's VR table (keldata/data/vr.table, its
first two columns); the accessor forms per VR are the generator's own (FORMS below). Pixel data
(PX) is no VR: its class is keldata's KelPixelData whatever the pixel data's VR.
"""

from .errors import SchemaError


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
        self.dict_vrs = dict_vrs or [vr]   # the dictionary VRs a row of this class accepts

    @property
    def text(self):
        return self.check is not None


# The accessor forms by VR. check: the arguments after the value of the text setter's check
# ('vm' stands for the row's VM string); numeric, number, binary: see Element; dict_vrs: the
# dictionary's VRs a row of the class accepts (xs: US or SS, ox: OB or OW, ...).
FORMS = {
    'AE': dict(check='vm'),
    'AS': dict(check='vm'),
    'AT': dict(check='vm'),
    'CS': dict(check='vm'),
    'DA': dict(check='vm,false'),
    'DT': dict(check='vm'),
    'DS': dict(check='vm', numeric=('double', 'getFloat64')),
    'IS': dict(check='vm', numeric=('int', 'getSint32')),
    'LO': dict(check='vm,""'),
    'LT': dict(check='""'),
    'PN': dict(check='vm,""'),
    'SH': dict(check='vm,""'),
    'ST': dict(check='""'),
    'TM': dict(check='vm,false'),
    'UC': dict(check='vm,""'),
    'UI': dict(check='vm'),
    'UR': dict(check=''),
    'UT': dict(check='""'),
    'FD': dict(number=('double', 'getFloat64', 'putFloat64')),
    'FL': dict(number=('float', 'getFloat32', 'putFloat32')),
    'SL': dict(number=('int', 'getSint32', 'putSint32')),
    'SS': dict(number=('short', 'getSint16', 'putSint16'), dict_vrs=['SS', 'xs']),
    'UL': dict(number=('unsigned int', 'getUint32', 'putUint32')),
    'US': dict(number=('unsigned short', 'getUint16', 'putUint16'), dict_vrs=['US', 'xs']),
    'OB': dict(binary=('unsigned char', 'getUint8Array', 'putUint8Array'), dict_vrs=['OB', 'ox']),
    'OW': dict(binary=('unsigned short', 'getUint16Array', 'putUint16Array'), dict_vrs=['OW', 'ox', 'lt', 'uw']),
}
# The member class of an OB or OW row with a binary getter (plexra's lumtypes.h): its value is
# always bytes of its own, so that the const getter hands out a writable pointer and changes nothing.
OWNED_BINARY = 'LumOwnedBinary'
PIXEL_DATA = Element('PX', 'KelPixelData', ref=True, dict_vrs=['OB', 'OW', 'ox'])

# What the class column accepts: a VR, PX, or the keldata class name where it names one VR.
ELEMENTS = {}


def read_vr_table(path):
    """The VR -> element class pairs of the VR table (its first two columns) in file order."""
    try:
        with open(path, encoding='utf-8') as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise SchemaError('%s: error: cannot read the VR table: %s' % (path, e.strerror))
    pairs = []
    for number, line in enumerate(lines, 1):
        fields = line.split('#', 1)[0].split()
        if not fields:
            continue
        if len(fields) < 2 or len(fields[0]) != 2 or not fields[1].startswith('Kel'):
            raise SchemaError('%s:%d: error: malformed VR table row (expected: VR KelClass ...)' % (path, number))
        pairs.append((fields[0], fields[1]))
    return pairs


def load(vr_table):
    """Fills ELEMENTS from the VR table; every VR with accessor forms must have its row there."""
    classes = dict(read_vr_table(vr_table))
    missing = sorted(set(FORMS) - set(classes))
    if missing:
        raise SchemaError('%s: error: no row for VR %s, which the schema tables may name'
                          % (vr_table, ', '.join(missing)))
    ELEMENTS.clear()
    for vr, forms in FORMS.items():
        ELEMENTS[vr] = Element(vr, classes[vr], **forms)
    ELEMENTS[PIXEL_DATA.vr] = PIXEL_DATA
    # The class column also accepts the keldata class name where it is unambiguous.
    by_class = {}
    for element in list(ELEMENTS.values()):
        by_class.setdefault(element.cls, []).append(element)
    for cls, elements in by_class.items():
        if len(elements) == 1:
            ELEMENTS.setdefault(cls, elements[0])
    return ELEMENTS

