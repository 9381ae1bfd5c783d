#!/usr/bin/env bash
# Builds the README's recipe for editing an object in its file, runs it on a plan and checks
# with pydicom what it saved: the new label, no Station Name, and every other element of the plan
# with its value, but for the empty ones a write leaves out (as the README lists them for
# pydicom's rtplan.dcm). The plan read stays as it was, and a file that exists is not saved over.
#
#   check_readme_recipe.sh <README.md> <plan.dcm> <python> <C++ compiler> <argument>...
#
# The arguments build a program against the toolkit (flags, include directories, libraries).
set -euo pipefail
readme=$1
plan=$2
python=$3
shift 3
source "$(dirname "$0")/checklib.sh"

bash "$(dirname "$0")/check_readme_snippet.sh" "$readme" "Editing an object in its file" \
  --needs "KelFileFormat file" --needs "findAndDeleteElement" --needs "saveFile(argv[2])" -- "$@" -o "$scratch/edit_plan"

if ! "$python" -c 'import pydicom' 2>/dev/null; then
  echo "README recipe: built; not run, as pydicom is not importable"
  exit 0
fi
[ -r "$plan" ] || { echo "README recipe: built; not run, as $plan is absent"; exit 0; }
cp "$plan" "$scratch/in.dcm"
"$scratch/edit_plan" "$scratch/in.dcm" "$scratch/out.dcm" Edited 2>"$scratch/err" ||
  fail "the recipe fails on $plan: $(cat "$scratch/err")"
cmp -s "$plan" "$scratch/in.dcm" || fail "the recipe changed the file it read"
cp "$scratch/out.dcm" "$scratch/first.dcm"
if "$scratch/edit_plan" "$scratch/in.dcm" "$scratch/out.dcm" Again 2>/dev/null; then
  fail "the recipe saved over a file that exists"
fi
cmp -s "$scratch/first.dcm" "$scratch/out.dcm" || fail "the recipe changed a file that exists"
"$python" - "$scratch/in.dcm" "$scratch/out.dcm" <<'PY' || fail "the recipe's plan differs"
import sys
import pydicom

def elements(dataset, path=''):
    """Every element under its path of tags and item numbers, with its value (a sequence: its item count)."""
    found = {}
    for element in dataset:
        key = path + str(element.tag)
        if element.VR == 'SQ':
            found[key] = len(element.value)
            for number, item in enumerate(element.value):
                found.update(elements(item, key + '[%d]' % number))
        else:
            found[key] = element.value
    return found

read, saved = (elements(pydicom.dcmread(name)) for name in sys.argv[1:])
first_control_point = '(300a, 00b0)[0](300a, 0111)[0]'
expected = dict(read)
expected['(300a, 0002)'] = 'Edited'  # RT Plan Label
del expected['(0008, 1010)']  # Station Name
for left_out in [first_control_point + '(300a, 0128)', first_control_point + '(300a, 0129)',
                 first_control_point + '(300a, 012a)', '(300a, 0180)[0](300a, 01b2)']:
    assert read[left_out] in (None, ''), (left_out, read[left_out])
    del expected[left_out]
for key in sorted(set(expected) | set(saved)):
    if expected.get(key, 'absent') != saved.get(key, 'absent'):
        print('%s: expected %r, saved %r' % (key, expected.get(key, 'absent'), saved.get(key, 'absent')))
        sys.exit(1)
PY
echo "README recipe: edits the plan and keeps the rest"
