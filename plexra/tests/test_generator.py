#!/usr/bin/env python3
"""Checks of tools/gen_plexra.py: malformed tables are refused with file:line messages, and the
real tables generate the member orders and files the classes need.

    test_generator.py PATH/TO/gen_plexra.py
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

GEN = None
SOURCE_ROOT = None

MODULE_ROWS = """\
  PatientName                  (0010,0010)  PN     1    2
  PatientID                    (0010,0020)  LO     1    2
  PatientSex                   (0010,0040)  CS     1    2
"""

# Two modules (lines 1 to 9) and the head of an object holding both (lines 10 to 12).
MODULES = 'module PatientModule  level=patient\n' + MODULE_ROWS + """\
module SOPCommonModule  level=own
  SOPClassUID                  (0008,0016)  UI     1    1
  SOPInstanceUID               (0008,0018)  UI     1    1
  SpecificCharacterSet         (0008,0005)  CS     1-n  1C
  InstanceCreationDate         (0008,0012)  DA     1    3
"""
OBJECT = """\
object LumThingIOD  uid=1.2.3  file=lumthing
  PatientModule
  SOPCommonModule
"""

GOOD_ITEM = """\
item Ref
  ReferencedSOPClassUID        (0008,1150)  UI     1    1
  ReferencedSOPInstanceUID     (0008,1155)  UI     1    1
"""


def run(schema_files, extra=()):
    """Runs the generator over a directory of the given files; returns (status, stderr, out dir)."""
    work = tempfile.mkdtemp(prefix='gen_plexra_')
    schema = os.path.join(work, 'schema')
    include = os.path.join(work, 'include')
    out = os.path.join(work, 'out')
    os.makedirs(schema)
    os.makedirs(include)
    with open(os.path.join(include, 'lumtypes.h'), 'w') as f:
        f.write('// hand-written\n')
    for name, text in schema_files.items():
        with open(os.path.join(schema, name), 'w') as f:
            f.write(text)
    proc = subprocess.run([sys.executable, GEN, '--schema-dir', schema, '--include-dir', include,
                           '--out-dir', out, '--source-root', work] + list(extra),
                          capture_output=True, text=True)
    return proc.returncode, proc.stderr, out


class MalformedTables(unittest.TestCase):
    # (what, schema text, expected "file:line: error: message" fragment)
    CASES = [
        ('unknown VR', GOOD_ITEM + '  Extra  (0008,1160)  XX  1  3\n',
         "schema/a.schema:4: error: unknown element class or VR 'XX'"),
        ('unknown element class', GOOD_ITEM + '  Extra  (0008,1160)  KelNoSuchClass  1  3\n',
         "schema/a.schema:4: error: unknown element class or VR 'KelNoSuchClass'"),
        ('duplicate keyword', GOOD_ITEM + '  ReferencedSOPClassUID  (0008,1151)  UI  1  1\n',
         "schema/a.schema:4: error: duplicate keyword 'ReferencedSOPClassUID' in item 'Ref' "
         "(first at schema/a.schema:2)"),
        ('duplicate keyword through an include',
         GOOD_ITEM + 'item Bigger\n  include Ref\n  ReferencedSOPInstanceUID  (0008,1156)  UI  1  1\n',
         "schema/a.schema:6: error: duplicate keyword 'ReferencedSOPInstanceUID' in item 'Bigger'"),
        ('missing nested class',
         'item Holder\n  CodeMeaning  (0008,0104)  LO  1  1\n'
         '  PurposeOfReferenceCodeSequence  (0040,A170)  LumPurposeOfReferenceCodeSequence  1-n  3\n'
         'sequence LumHolderSequence (0040,A043) Holder\n',
         "schema/a.schema:3: error: nested sequence class 'LumPurposeOfReferenceCodeSequence' does not exist"),
        ('duplicate class name',
         GOOD_ITEM + 'sequence LumReferencedStudySequence (0008,1110) Ref\n'
         'sequence LumReferencedStudySequence (0008,1110) Ref\n',
         "schema/a.schema:5: error: duplicate class name 'LumReferencedStudySequence' (first at schema/a.schema:4)"),
        ('malformed tag', 'item Ref\n  ReferencedSOPClassUID  (0008,115)  UI  1  1\n',
         "schema/a.schema:2: error: malformed tag '(0008,115)'"),
        ('unknown type', 'item Ref\n  ReferencedSOPClassUID  (0008,1150)  UI  1  1c\n',
         "schema/a.schema:2: error: unknown type '1c'"),
        ('malformed VM', 'item Ref\n  ReferencedSOPClassUID  (0008,1150)  UI  one  1\n',
         "schema/a.schema:2: error: malformed VM 'one'"),
        ('missing column', 'item Ref\n  ReferencedSOPClassUID  (0008,1150)  UI  1\n',
         'schema/a.schema:2: error: a row has 5 or 6 columns'),
        ('unknown accessor override', 'item Ref\n  ReferencedSOPClassUID  (0008,1150)  UI  1  1  +fast\n',
         "schema/a.schema:2: error: unknown accessor override '+fast'"),
        ('unknown item', 'sequence LumReferencedStudySequence (0008,1110) NoSuchItem\n',
         "schema/a.schema:1: error: unknown item 'NoSuchItem'"),
        ('unknown block', 'macro Thing\n', "schema/a.schema:1: error: unknown block 'macro'"),
        ('row outside a block', '  ReferencedSOPClassUID  (0008,1150)  UI  1  1\n',
         'schema/a.schema:1: error: an indented row outside'),
        ('nested tag differs from its class',
         GOOD_ITEM + 'sequence LumReferencedStudySequence (0008,1110) Ref\n'
         'item Holder\n  ReferencedStudySequence  (0008,1111)  LumReferencedStudySequence  1-n  3\n'
         'sequence LumHolderSequence (0040,A043) Holder\n',
         'schema/a.schema:6: error: row ReferencedStudySequence has tag (0008,1111) but '
         'LumReferencedStudySequence has (0008,1110)'),
        ('nesting cycle',
         'sequence LumASequence (0008,1110)\n  BSequence  (0008,1111)  LumBSequence  1-n  3\n'
         'sequence LumBSequence (0008,1111)\n  ASequence  (0008,1110)  LumASequence  1-n  3\n',
         'error: nesting cycle'),
        ('rows under a hand-written item',
         'item ModifiedAttributes handwritten\n  CodeValue  (0008,0100)  SH  1  1\n',
         'schema/a.schema:2: error: item ModifiedAttributes is written by hand and takes no rows'),
        ('including a hand-written item',
         'item ModifiedAttributes handwritten\nitem Other\n  include ModifiedAttributes\n',
         "schema/a.schema:3: error: item 'ModifiedAttributes' is written by hand: it has no rows to include"),
        ('an item header with another word', 'item ModifiedAttributes written\n',
         'schema/a.schema:1: error: malformed item header'),
        ('hand-written item class without its header',
         'item ModifiedAttributes handwritten\nsequence LumModifiedAttributesSequence (0400,0550) ModifiedAttributes\n',
         'schema/a.schema:1: error: LumModifiedAttributesItem is written by hand but '),
        ('leaving out a row that does not exist', GOOD_ITEM + 'item Smaller\n  include Ref without CodeValue\n',
         "schema/a.schema:5: error: item 'Ref' has no row 'CodeValue' to leave out"),
    ]

    # Rows that read well but disagree with keldata's data dictionary: (what, schema text, fragment).
    DICTIONARY_CASES = [
        ('a tag of another keyword', GOOD_ITEM + '  CodeValue  (0008,0102)  SH  1  3\n',
         'schema/a.schema:4: error: CodeValue (0008,0102): the data dictionary names that tag '
         'CodingSchemeDesignator'),
        ('a VR the dictionary does not give', 'item Ref\n  ReferencedSOPClassUID  (0008,1150)  LO  1  1\n',
         'schema/a.schema:2: error: ReferencedSOPClassUID (0008,1150): the data dictionary gives VR UI, the row LO'),
        ('a tag the dictionary does not know', GOOD_ITEM + '  PrivateThing  (0009,0010)  LO  1  3\n',
         'schema/a.schema:4: error: PrivateThing (0009,0010): the data dictionary has no attribute of that tag'),
        ('a sequence class on the tag of another keyword', GOOD_ITEM + 'sequence LumReferencedStudySequence (0008,1115) Ref\n',
         'schema/a.schema:4: error: ReferencedStudySequence (0008,1115): the data dictionary names that tag '
         'ReferencedSeriesSequence'),
        ('a required retired attribute', GOOD_ITEM + '  DataSetType  (0008,0040)  US  1  1C\n',
         'schema/a.schema:4: error: DataSetType (0008,0040) is retired: a type-1C row cannot require it'),
        ('a nested sequence row of an element tag',
         GOOD_ITEM + 'sequence LumReferencedStudySequence (0008,1110) Ref\n'
         'module PatientModule  level=patient\n  PatientName  (0010,0010)  LumReferencedStudySequence  1-n  3\n',
         "schema/a.schema:6: error: row PatientName has tag (0010,0010) but LumReferencedStudySequence has (0008,1110)"),
        ('an object deviation that changes a row to another VR', MODULES + OBJECT + '    change SOPInstanceUID class=LO\n',
         'schema/a.schema:13: error: SOPInstanceUID (0008,0018): the data dictionary gives VR UI, the row LO'),
    ]

    # Module tables and object blocks: (what, schema text, expected fragment).
    OBJECT_CASES = [
        ('module without a level', 'module PatientModule\n' + MODULE_ROWS,
         'schema/a.schema:1: error: module PatientModule has no level'),
        ('module name without Module', 'module Patient  level=patient\n' + MODULE_ROWS,
         "schema/a.schema:1: error: malformed module name 'Patient'"),
        ('unknown level', 'module PatientModule  level=image\n' + MODULE_ROWS,
         "schema/a.schema:1: error: unknown level 'image'"),
        ('gate tag of another module', 'module PatientModule  level=patient  gates=(0012,0010)\n' + MODULE_ROWS,
         'schema/a.schema:1: error: gate tag (0012,0010) is no attribute of PatientModule'),
        ('malformed gates', 'module PatientModule  level=patient  gates=0010,0010\n' + MODULE_ROWS,
         "schema/a.schema:1: error: malformed gates '0010,0010'"),
        ('duplicate keyword in a module',
         'module PatientModule  level=patient\n' + MODULE_ROWS + '  PatientName  (0010,0011)  PN  1  2\n',
         "schema/a.schema:5: error: duplicate keyword 'PatientName' in module 'PatientModule'"),
        ('unknown module', MODULES + OBJECT + '  NoSuchModule\n',
         "schema/a.schema:13: error: unknown module 'NoSuchModule'"),
        ('module listed twice', MODULES + OBJECT + '  SOPCommonModule\n',
         "schema/a.schema:13: error: module 'SOPCommonModule' listed twice in LumThingIOD"),
        ('deviation before the first module', MODULES + 'object LumThingIOD  uid=1.2.3\n  remove PatientID\n',
         "schema/a.schema:11: error: 'remove' before the first module of LumThingIOD"),
        ('removing a row that does not exist', MODULES + OBJECT + '    remove PatientAge\n',
         "schema/a.schema:13: error: SOPCommonModule has no row 'PatientAge'"),
        ('changing a row that does not exist', MODULES + OBJECT + '    change PatientAge type=3\n',
         "schema/a.schema:13: error: SOPCommonModule has no row 'PatientAge'"),
        ('unknown change', MODULES + OBJECT + '    change SOPInstanceUID colour=red\n',
         "schema/a.schema:13: error: unknown option 'colour=red'"),
        ('adding a row the module has', MODULES + OBJECT + '    add SOPInstanceUID (0008,0018) UI 1 1\n',
         "schema/a.schema:13: error: SOPCommonModule already has a row 'SOPInstanceUID'"),
        ('adding after a row that does not exist',
         MODULES + OBJECT + '    add InstanceNumber (0020,0013) IS 1 3 after=PatientAge\n',
         "schema/a.schema:13: error: SOPCommonModule has no row 'PatientAge'"),
        ('a keyword in two modules of an object',
         MODULES + OBJECT + '    add PatientID (0010,0020) LO 1 2\n',
         "schema/a.schema:13: error: duplicate keyword 'PatientID' in LumThingIOD (PatientModule, first at "
         "schema/a.schema:3)"),
        ('modules out of level order',
         MODULES + 'object LumThingIOD  uid=1.2.3\n  SOPCommonModule\n  PatientModule\n',
         'schema/a.schema:12: error: module PatientModule (level patient) follows SOPCommonModule (level own)'),
        ('object without a SOP Class UID row', MODULES + 'object LumThingIOD  uid=1.2.3\n  PatientModule\n',
         'schema/a.schema:10: error: LumThingIOD holds no SOPClassUID (0008,0016) UI row'),
        ('object without a UID', MODULES + 'object LumThingIOD\n  PatientModule\n  SOPCommonModule\n',
         'schema/a.schema:10: error: LumThingIOD has no storage SOP Class UID (uid=...)'),
        ('malformed UID', MODULES + 'object LumThingIOD  uid=1.02.x\n  PatientModule\n  SOPCommonModule\n',
         "schema/a.schema:10: error: malformed UID '1.02.x'"),
        ('ownclear with a value', MODULES + OBJECT.replace('uid=1.2.3', 'uid=1.2.3  ownclear=yes'),
         'schema/a.schema:10: error: ownclear takes no value'),
        ('malformed object class name', MODULES + 'object LumThing  uid=1.2.3\n',
         'schema/a.schema:10: error: malformed object header'),
        ('removing a gate tag', MODULES.replace('level=patient', 'level=patient  optional  gates=(0010,0020)')
         + OBJECT.replace('  PatientModule\n', '  PatientModule\n    remove PatientID\n'),
         'schema/a.schema:11: error: gate tag (0010,0020) is no attribute of PatientModule'),
        ('optional and required', MODULES + OBJECT.replace('  PatientModule', '  PatientModule  optional  required'),
         'schema/a.schema:11: error: a module is optional or required, not both'),
    ]

    def test_each_malformed_table_is_refused_with_its_location(self):
        for what, text, expected in self.CASES + self.OBJECT_CASES + self.DICTIONARY_CASES:
            with self.subTest(what):
                status, stderr, out = run({'a.schema': text})
                self.assertEqual(status, 1, stderr)
                self.assertIn(expected, stderr)
                self.assertFalse(os.path.exists(out), 'nothing is written for a malformed table')

    def test_an_object_file_named_like_a_hand_written_header_is_refused(self):
        text = MODULES + 'object LumThingIOD  uid=1.2.3  file=lumtypes\n  PatientModule\n  SOPCommonModule\n'
        status, stderr, out = run({'a.schema': text})
        self.assertEqual(status, 1)
        self.assertIn('schema/a.schema:10: error: LumThingIOD would be generated as lumtypes.h', stderr)
        self.assertFalse(os.path.exists(out))

    def test_a_class_name_used_in_two_files_is_refused(self):
        seq = 'sequence LumReferencedStudySequence (0008,1110) Ref\n'
        status, stderr, _ = run({'a.schema': GOOD_ITEM + seq, 'b.schema': seq})
        self.assertEqual(status, 1)
        self.assertIn("schema/b.schema:1: error: duplicate class name 'LumReferencedStudySequence'", stderr)


class Outputs(unittest.TestCase):
    def test_an_output_the_tables_no_longer_make_is_removed(self):
        both = GOOD_ITEM + ('sequence LumReferencedStudySequence (0008,1110) Ref\n'
                            'sequence LumReferencedSeriesSequence (0008,1115) Ref\n')
        status, stderr, out = run({'a.schema': both})
        self.assertEqual(status, 0, stderr)
        stale = os.path.join(out, 'include', 'plexra', 'lumreferencedseriessequence.h')
        self.assertTrue(os.path.exists(stale))
        work = os.path.dirname(out)
        with open(os.path.join(work, 'schema', 'a.schema'), 'w') as f:
            f.write(GOOD_ITEM + 'sequence LumReferencedStudySequence (0008,1110) Ref\n')
        args = ['--schema-dir', os.path.join(work, 'schema'), '--include-dir', os.path.join(work, 'include'),
                '--out-dir', out]
        subprocess.run([sys.executable, GEN] + args, check=True)
        listed = subprocess.run([sys.executable, GEN] + args + ['--list-outputs'], capture_output=True, text=True,
                                check=True).stdout.split()
        written = [os.path.join(d, f) for d, _, files in os.walk(out) for f in files]
        self.assertEqual(sorted(listed), sorted(written))
        self.assertFalse(os.path.exists(stale))
        self.assertNotIn('lumreferencedseriessequence.cc', os.listdir(os.path.join(out, 'src')))


class HandWrittenItems(unittest.TestCase):
    def test_the_sequence_of_a_hand_written_item_is_generated_around_it_and_nests_like_any(self):
        text = ('item ModifiedAttributes handwritten\n'
                'sequence LumModifiedAttributesSequence (0400,0550) ModifiedAttributes file=lumhand\n'
                'sequence LumOriginalAttributesSequence (0400,0561)\n'
                '  ModifiedAttributesSequence  (0400,0550)  LumModifiedAttributesSequence  1-n  1\n')
        work = tempfile.mkdtemp(prefix='gen_plexra_hand_')
        os.makedirs(os.path.join(work, 'schema'))
        os.makedirs(os.path.join(work, 'include'))
        with open(os.path.join(work, 'schema', 'a.schema'), 'w') as f:
            f.write(text)
        with open(os.path.join(work, 'include', 'lummodifiedattributesitem.h'), 'w') as f:
            f.write('// hand-written\n')
        out = os.path.join(work, 'out')
        subprocess.run([sys.executable, GEN, '--schema-dir', os.path.join(work, 'schema'), '--include-dir',
                        os.path.join(work, 'include'), '--out-dir', out], check=True)
        headers = sorted(os.listdir(os.path.join(out, 'include', 'plexra')))
        self.assertEqual(headers, ['lumhand.h', 'lumoriginalattributessequence.h', 'plexra.h'])
        with open(os.path.join(out, 'include', 'plexra', 'lumhand.h')) as f:
            sequence = f.read()
        self.assertIn('#include "plexra/lummodifiedattributesitem.h"', sequence)
        self.assertIn('class PLEXRA_EXPORT Item : public LumModifiedAttributesItem {', sequence)
        with open(os.path.join(out, 'include', 'plexra', 'lumoriginalattributessequence.h')) as f:
            self.assertIn('#include "plexra/lumhand.h"', f.read())
        with open(os.path.join(out, 'include', 'plexra', 'plexra.h')) as f:
            self.assertIn('#include "plexra/lummodifiedattributesitem.h"', f.read())
        with open(os.path.join(out, 'testsupport', 'plexra_sequence_classes.inc')) as f:
            self.assertNotIn('PLEXRA_SEQUENCE_CLASS(LumModifiedAttributesSequence', f.read())


class ObjectClasses(unittest.TestCase):
    # Two objects share the two modules: the first deviates from them, the second takes them as
    # they are. Line numbers: MODULES 1-9, the first object 10-17, the second 18-20.
    TEXT = MODULES.replace('module PatientModule  level=patient',
                           'module PatientModule  level=patient  optional  gates=(0010,0020),(0010,0010)') + """\
object LumThingIOD  uid=1.2.3  file=lumthing
  PatientModule  required  gates=none
    change  PatientSex  type=1
    remove  PatientID
    add     PatientAge  (0010,1010)  AS  1  3  after=PatientName
  SOPCommonModule
    add     InstanceNumber  (0020,0013)  IS  1  3  before=InstanceCreationDate
    change  InstanceCreationDate  vm=1-n  type=2
object LumOtherIOD  uid=1.2.4
  PatientModule
  SOPCommonModule
"""

    @classmethod
    def setUpClass(cls):
        status, stderr, cls.out = run({'a.schema': cls.TEXT})
        assert status == 0, stderr

    def read(self, *parts):
        with open(os.path.join(self.out, *parts)) as f:
            return f.read()

    def members(self, header):
        """The members of an object class, module by module: those of the module classes it derives from."""
        bases = re.findall(r'protected (Lum\w+)[,{ ]', header[:header.index('public:')])
        self.assertEqual(bases[0], 'LumTypes')
        out = []
        for base in bases[1:]:
            text = self.read('include', 'plexra', base.lower() + '.h')
            out += re.findall(r'^    (?:Kel|Lum)\w+ (\w+);$', text[text.index('protected:'):], re.M)
        return out

    def test_deviations_change_the_members_of_one_object_only(self):
        thing = thing_header = self.read('include', 'plexra', 'lumthing.h')
        self.assertEqual(self.members(thing), [
            'PatientName', 'PatientAge', 'PatientSex', 'SOPClassUID', 'SOPInstanceUID', 'SpecificCharacterSet',
            'InstanceNumber', 'InstanceCreationDate'])
        other = self.read('include', 'plexra', 'lumotheriod.h')
        self.assertEqual(self.members(other), [
            'PatientName', 'PatientID', 'PatientSex', 'SOPClassUID', 'SOPInstanceUID', 'SpecificCharacterSet',
            'InstanceCreationDate'])
        # The deviating object has module classes of its own; the other shares the module's.
        thing = self.read('src', 'lumthing.cc')
        self.assertIn('    readPatientModule(dataset);', thing)
        self.assertIn('readElement(dataset, PatientSex, VM_1, Type_1, ModuleName);',
                      self.read('src', 'lumpatientmoduleofthing.cc'))
        self.assertIn('readElement(dataset, InstanceCreationDate, VM_1_n, Type_2, ModuleName);',
                      self.read('src', 'lumsopcommonmoduleofthing.cc'))
        self.assertIn('KelDate::checkStringValue(value, VM_1_n, false)', thing)
        self.assertIn('readElement(dataset, PatientSex, VM_1, Type_2, ModuleName);',
                      self.read('src', 'lumpatientmodule.cc'))
        self.assertIn('const char *const ModuleName = "PatientModule";', self.read('src', 'lumpatientmodule.cc'))
        self.assertIn('protected LumPatientModule,', other)
        self.assertIn('protected LumPatientModuleOfThing,', thing_header)
        # The VM and type strings passed are shared constants, one per string.
        strings = self.read('src', 'lumrowstrings.cc')
        self.assertIn('const UtString VM_1_n("1-n");', strings)
        self.assertIn('const UtString Type_1C("1C");', strings)

    def test_module_options_are_overridden_per_object(self):
        thing = self.read('src', 'lumthing.cc')
        self.assertNotIn('isPatientModulePresent', thing)
        self.assertNotIn('Gate', thing)
        other = self.read('src', 'lumotheriod.cc')
        self.assertIn('constexpr KelTagKey PatientModuleGate[] = {{0x0010, 0x0020}, {0x0010, 0x0010}};', other)
        self.assertIn('        if (LumIODSupport::holdsAnyTag(dataset, PatientModuleGate))\n'
                      '            readPatientModule(dataset);', other)
        self.assertIn('        if (isPatientModulePresent(false))\n            writePatientModule(result, dataset);',
                      other)
        self.assertIn('    writePatientModule(result, dataset);', thing)
        # The presence test with complete looks at the type-1 members only; PatientModule has none.
        self.assertIn('bool LumPatientModule::holdsPatientModule(bool /* complete: the module has no type-1 '
                      'member */)', self.read('src', 'lumpatientmodule.cc'))
        self.assertIn('bool LumOtherIOD::isPatientModulePresent(const bool complete)', other)

    def test_a_sequence_row_gates_its_module(self):
        text = (GOOD_ITEM + 'sequence LumReferencedStudySequence (0008,1110) Ref\n' + MODULES + OBJECT
                + 'module StudyModule  level=own  optional  gates=(0008,1110)\n'
                '  ReferencedStudySequence  (0008,1110)  LumReferencedStudySequence  1-n  1\n'
                + OBJECT.replace('LumThingIOD  uid=1.2.3  file=lumthing', 'LumStudyIOD  uid=1.2.5')
                + '  StudyModule\n')
        status, stderr, out = run({'a.schema': text})
        self.assertEqual(status, 0, stderr)
        with open(os.path.join(out, 'src', 'lumstudyiod.cc')) as f:
            source = f.read()
        self.assertIn('constexpr KelTagKey StudyModuleGate[] = {{0x0008, 0x1110}};', source)
        self.assertIn('if (LumIODSupport::holdsAnyTag(dataset, StudyModuleGate))\n', source)

    def test_accessors_stand_in_virtual_order_getters_then_setters_by_keyword(self):
        thing = self.read('include', 'plexra', 'lumthing.h')
        accessors = re.findall(r'virtual UtCondition ((?:get|set)\w+\(\w+)', thing)
        self.assertEqual(accessors, [
            'getInstanceCreationDate(UtString', 'getInstanceNumber(int', 'getInstanceNumber(UtString',
            'getPatientAge(UtString', 'getPatientName(UtString', 'getPatientSex(UtString',
            'getSOPClassUID(UtString', 'getSOPInstanceUID(UtString', 'getSpecificCharacterSet(UtString',
            'setInstanceCreationDate(const', 'setInstanceNumber(const', 'setPatientAge(const',
            'setPatientName(const', 'setPatientSex(const', 'setSOPClassUID(const', 'setSOPInstanceUID(const',
            'setSpecificCharacterSet(const'])
        virtuals = re.findall(r'virtual \w+ (\w+)\(', thing)
        self.assertEqual(virtuals[:7], ['clear', 'isValid', 'read', 'readPatientData', 'readStudyData',
                                        'readSeriesData', 'write'])

    def test_the_schema_rows_table_holds_the_rows_as_each_object_holds_them(self):
        rows = self.read('testsupport', 'plexra_schema_rows.inc')
        self.assertIn('{"LumThingIOD", "PatientSex", 0x0010, 0x0040, "CS", "1", "1", "schema/a.schema", 12},', rows)
        self.assertIn('{"LumThingIOD", "InstanceNumber", 0x0020, 0x0013, "IS", "1", "3", "schema/a.schema", 16},',
                      rows)
        self.assertIn('{"PatientModule", "PatientID", 0x0010, 0x0020, "LO", "1", "2", "schema/a.schema", 3},', rows)


class RealTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix='gen_plexra_real_')
        args = ['--schema-dir', os.path.join(SOURCE_ROOT, 'plexra', 'schema'),
                '--include-dir', os.path.join(SOURCE_ROOT, 'plexra', 'include', 'plexra'),
                '--out-dir', cls.out]
        listed = subprocess.run([sys.executable, GEN] + args + ['--list-outputs'],
                                capture_output=True, text=True, check=True)
        cls.listed = sorted(listed.stdout.split())
        subprocess.run([sys.executable, GEN] + args, check=True)
        cls.args = args

    def written(self):
        return sorted(os.path.join(d, f) for d, _, files in os.walk(self.out) for f in files)

    def header(self, name):
        with open(os.path.join(self.out, 'include', 'plexra', name)) as f:
            return f.read()

    def test_listed_outputs_are_exactly_the_written_files(self):
        self.assertEqual(self.listed, self.written())

    def test_members_are_declared_in_byte_order_of_their_keywords(self):
        text = self.header('lumprotocolcontextitem.h')
        layout = text[text.index('class PLEXRA_EXPORT LumProtocolContextItem'):]
        members = re.findall(r'^    (?:Kel\w+|Lum\w+) (\w+);$', layout[layout.index('protected:'):], re.M)
        self.assertEqual(members, [
            'ConceptCodeSequence', 'ConceptNameCodeSequence', 'ContentItemModifierSequence', 'Date',
            'DateTime', 'FloatingPointValue', 'MeasurementUnitsCodeSequence', 'NumericValue',
            'ObservationDateTime', 'PersonName', 'RationalDenominatorValue', 'RationalNumeratorValue',
            'ReferencedSOPSequence', 'TextValue', 'Time', 'UID', 'ValueType'])

    def test_item_operations_follow_table_order_and_module_name(self):
        with open(os.path.join(self.out, 'src', 'lumequivalentcodesequence.cc')) as f:
            self.assertIn('const char *const ModuleName = "EquivalentCodeSequence";', f.read())
        with open(os.path.join(self.out, 'src', 'lumcodeitem.cc')) as f:
            text = f.read()
        read = text[text.index('::readItem('):text.index('::writeItem(')]
        order = re.findall(r'readFound\(found\[\d+\], (\w+),', read)
        self.assertEqual(order[:7], ['CodeValue', 'CodingSchemeDesignator', 'CodingSchemeVersion', 'CodeMeaning',
                                     'LongCodeValue', 'URNCodeValue', 'ContextIdentifier'])
        self.assertNotIn('EquivalentCodeSequence.read', read)
        with open(os.path.join(self.out, 'src',
                               'lumreferencedrtplansequenceinrtgeneraltreatmentrecordmodule.cc')) as f:
            self.assertIn('ModuleName = "ReferencedRTPlanSequence";', f.read())

    def test_accessor_forms_follow_the_element_class(self):
        text = self.header('lumcontentitemitem.h')
        for declaration in [
                'UtCondition getNumericValue(UtVector<double> &values) const;',
                'UtCondition getNumericValue(double &value, unsigned long pos = 0) const;',
                'UtCondition getNumericValue(UtString &value, signed long pos = 0) const;',
                'UtCondition setNumericValue(const UtString &value, bool check = true);',
                'UtCondition getRationalDenominatorValue(unsigned int &value, unsigned long pos = 0) const;',
                'UtCondition setRationalDenominatorValue(unsigned int value, unsigned long pos = 0);',
                'LumReferencedSOPSequence &getReferencedSOPSequence();',
                'const LumReferencedSOPSequence &getReferencedSOPSequence() const;']:
            self.assertIn(declaration, text)
        self.assertNotIn('setNumericValue(double', text)
        self.assertNotIn('getFloatingPointValue(UtString', text)

    def test_binary_getters_cast_no_const_away_their_members_hold_bytes_of_their_own(self):
        # A const getter changes nothing, so threads may share an object; the members it hands out
        # copy what they take. An OB or OW row without accessors stays a plain keldata element.
        self.assertIn('    LumOwnedBinary LUTData;', self.header('lummodalitylutitem.h'))
        self.assertIn('    LumOwnedBinary ICCProfile;', self.header('lumimagepixelmoduleofimage.h'))
        self.assertIn('    KelOtherByteOtherWord OverlayData;', self.header('lumoverlayplanemodule.h'))
        for name in os.listdir(os.path.join(self.out, 'src')):
            with open(os.path.join(self.out, 'src', name)) as f:
                self.assertNotIn('const_cast', f.read(), name)

    def test_classes_of_one_item_layout_share_its_code(self):
        # Each class keeps its own Item, which adds only the module name to the layout's class.
        for name, module in [('lumconceptcodesequence.h', 'ConceptCodeSequence'),
                             ('lumconceptnamecodesequence.h', 'ConceptNameCodeSequence')]:
            text = self.header(name)
            self.assertIn('    class PLEXRA_EXPORT Item : public LumCodeSequenceMacroItem {', text)
            self.assertIn('"%s"' % module, text)
            self.assertNotIn('getCodeValue', text)
        self.assertIn('UtCondition getCodeValue(UtString &value, signed long pos = 0) const;',
                      self.header('lumcodesequencemacroitem.h'))
        sources = os.listdir(os.path.join(self.out, 'src'))
        defining = []
        for name in sources:
            with open(os.path.join(self.out, 'src', name)) as f:
                if 'LumCodeSequenceMacroItem::readItem(' in f.read():
                    defining.append(name)
        self.assertEqual(defining, ['lumcodesequencemacroitem.cc'])
        # A class with rows of its own is a layout of one, in the class's own files.
        text = self.header('lumcontoursequence.h')
        self.assertIn('class PLEXRA_EXPORT LumContourSequenceItem : protected LumTypes {', text)
        self.assertIn('    class PLEXRA_EXPORT Item : public LumContourSequenceItem {', text)
        self.assertNotIn('lumcontoursequenceitem.h', os.listdir(os.path.join(self.out, 'include', 'plexra')))

    def test_umbrella_names_hand_written_and_generated_headers(self):
        text = self.header('plexra.h')
        self.assertIn('#include "plexra/lumtypes.h"', text)
        self.assertIn('#include "plexra/lumseq.h"', text)
        self.assertIn('#include "plexra/lumreferencedpatientsequence.h"', text)

    def test_the_structure_set_reads_its_levels_in_turn(self):
        with open(os.path.join(self.out, 'src', 'lumstrct.cc')) as f:
            text = f.read()
        self.assertIn('#include "plexra/lumstrct.h"', self.header('plexra.h'))
        for function, below in [('readStudyData', 'readPatientData'), ('readSeriesData', 'readStudyData')]:
            body = text[text.index('::%s(KelItem &dataset)' % function):]
            self.assertIn('    const UtCondition result = %s(dataset);' % below, body[:200])
        read = text[text.index('::read(KelItem &dataset)'):text.index('::write(KelItem &dataset)')]
        self.assertEqual(re.findall(r'read(\w+Module)\(dataset\);', read), [
            'GeneralEquipmentModule', 'FrameOfReferenceModule', 'StructureSetModule', 'ROIContourModule',
            'RTROIObservationsModule', 'ApprovalModule', 'GeneralReferenceModule', 'SOPCommonModule',
            'CommonInstanceReferenceModule'])
        presence = re.findall(r'virtual bool (is\w+Present)', self.header('lumstrct.h'))
        self.assertEqual(presence, [
            'isClinicalTrialSubjectModulePresent', 'isPatientStudyModulePresent',
            'isClinicalTrialStudyModulePresent', 'isClinicalTrialSeriesModulePresent',
            'isFrameOfReferenceModulePresent', 'isApprovalModulePresent', 'isGeneralReferenceModulePresent',
            'isCommonInstanceReferenceModulePresent'])

    def test_a_second_run_leaves_unchanged_files_alone(self):
        stamps = {p: os.stat(p).st_mtime_ns for p in self.written()}
        subprocess.run([sys.executable, GEN] + self.args, check=True)
        self.assertEqual(stamps, {p: os.stat(p).st_mtime_ns for p in self.written()})


if __name__ == '__main__':
    GEN = os.path.abspath(sys.argv.pop(1))
    SOURCE_ROOT = os.path.dirname(os.path.dirname(GEN))
    unittest.main(verbosity=1)
