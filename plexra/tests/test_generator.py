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
        ('unknown block', 'object LumThing\n', "schema/a.schema:1: error: unknown block 'object'"),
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
        ('hand-written class without its header',
         'sequence LumModifiedAttributesSequence (0400,0550) handwritten file=lummodattr\n',
         'schema/a.schema:1: error: LumModifiedAttributesSequence is written by hand but '),
        ('leaving out a row that does not exist', GOOD_ITEM + 'item Smaller\n  include Ref without CodeValue\n',
         "schema/a.schema:5: error: item 'Ref' has no row 'CodeValue' to leave out"),
    ]

    def test_each_malformed_table_is_refused_with_its_location(self):
        for what, text, expected in self.CASES:
            with self.subTest(what):
                status, stderr, out = run({'a.schema': text})
                self.assertEqual(status, 1, stderr)
                self.assertIn(expected, stderr)
                self.assertFalse(os.path.exists(out), 'nothing is written for a malformed table')

    def test_a_class_name_used_in_two_files_is_refused(self):
        seq = 'sequence LumReferencedStudySequence (0008,1110) Ref\n'
        status, stderr, _ = run({'a.schema': GOOD_ITEM + seq, 'b.schema': seq})
        self.assertEqual(status, 1)
        self.assertIn("schema/b.schema:1: error: duplicate class name 'LumReferencedStudySequence'", stderr)


class HandWrittenClasses(unittest.TestCase):
    def test_a_hand_written_class_nests_like_a_generated_one_and_is_not_generated(self):
        text = ('sequence LumModifiedAttributesSequence (0400,0550) handwritten file=lumhand\n'
                'sequence LumOriginalAttributesSequence (0400,0561)\n'
                '  ModifiedAttributesSequence  (0400,0550)  LumModifiedAttributesSequence  1-n  1\n')
        work = tempfile.mkdtemp(prefix='gen_plexra_hand_')
        os.makedirs(os.path.join(work, 'schema'))
        os.makedirs(os.path.join(work, 'include'))
        with open(os.path.join(work, 'schema', 'a.schema'), 'w') as f:
            f.write(text)
        with open(os.path.join(work, 'include', 'lumhand.h'), 'w') as f:
            f.write('// hand-written\n')
        out = os.path.join(work, 'out')
        subprocess.run([sys.executable, GEN, '--schema-dir', os.path.join(work, 'schema'), '--include-dir',
                        os.path.join(work, 'include'), '--out-dir', out], check=True)
        headers = sorted(os.listdir(os.path.join(out, 'include', 'plexra')))
        self.assertEqual(headers, ['lumoriginalattributessequence.h', 'plexra.h'])
        with open(os.path.join(out, 'include', 'plexra', 'lumoriginalattributessequence.h')) as f:
            self.assertIn('#include "plexra/lumhand.h"', f.read())
        with open(os.path.join(out, 'include', 'plexra', 'plexra.h')) as f:
            self.assertIn('#include "plexra/lumhand.h"', f.read())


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
        text = self.header('lumprotocolcontextsequence.h')
        item = text[text.index('class PLEXRA_EXPORT Item'):text.index('    };')]
        members = re.findall(r'^        (?:Kel\w+|Lum\w+) (\w+);$', item[item.index('protected:'):], re.M)
        self.assertEqual(members, [
            'ConceptCodeSequence', 'ConceptNameCodeSequence', 'ContentItemModifierSequence', 'Date',
            'DateTime', 'FloatingPointValue', 'MeasurementUnitsCodeSequence', 'NumericValue',
            'ObservationDateTime', 'PersonName', 'RationalDenominatorValue', 'RationalNumeratorValue',
            'ReferencedSOPSequence', 'TextValue', 'Time', 'UID', 'ValueType'])

    def test_item_operations_follow_table_order_and_module_name(self):
        with open(os.path.join(self.out, 'src', 'lumequivalentcodesequence.cc')) as f:
            text = f.read()
        self.assertIn('const char *const ModuleName = "EquivalentCodeSequence";', text)
        read = text[text.index('::Item::read('):text.index('::Item::write(')]
        order = re.findall(r'(?:getAndCheckElementFromDataset|readOptional)\(item, (\w+),', read)
        self.assertEqual(order[:7], ['CodeValue', 'CodingSchemeDesignator', 'CodingSchemeVersion', 'CodeMeaning',
                                     'LongCodeValue', 'URNCodeValue', 'ContextIdentifier'])
        self.assertNotIn('EquivalentCodeSequence.read', read)
        with open(os.path.join(self.out, 'src',
                               'lumreferencedrtplansequenceinrtgeneraltreatmentrecordmodule.cc')) as f:
            self.assertIn('ModuleName = "ReferencedRTPlanSequence";', f.read())

    def test_accessor_forms_follow_the_element_class(self):
        text = self.header('lumcontentitemmodifiersequence.h')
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

    def test_umbrella_names_hand_written_and_generated_headers(self):
        text = self.header('plexra.h')
        self.assertIn('#include "plexra/lumtypes.h"', text)
        self.assertIn('#include "plexra/lumseq.h"', text)
        self.assertIn('#include "plexra/lumreferencedpatientsequence.h"', text)

    def test_a_second_run_leaves_unchanged_files_alone(self):
        stamps = {p: os.stat(p).st_mtime_ns for p in self.written()}
        subprocess.run([sys.executable, GEN] + self.args, check=True)
        self.assertEqual(stamps, {p: os.stat(p).st_mtime_ns for p in self.written()})


if __name__ == '__main__':
    GEN = os.path.abspath(sys.argv.pop(1))
    SOURCE_ROOT = os.path.dirname(os.path.dirname(GEN))
    unittest.main(verbosity=1)
