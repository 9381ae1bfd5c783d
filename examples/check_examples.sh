#!/usr/bin/env bash
# Runs every example of <build>/examples/examples.list and checks what a user relies on:
# - without a file, an example writes its sample to <build>/examples/output/<name>.dcm (and
#   nowhere else), with new UIDs at each run, reads it back and prints; its sample draws no
#   message on standard error;
# - given a file, it only reads it: the bytes stay as they were, and its own sample given back
#   prints what the run that built it printed; a file of another object is read or skipped;
# - the examples show the toolkit's warnings on standard error;
# - what the structure set example prints per ROI and per contour.
#
#   check_examples.sh <build>/examples <a DICOM file of another object>
set -euo pipefail
dir=$1
other=$2
source "$(dirname "$0")/checklib.sh"
expect() { # expect <file> <extended regular expression>...
  local file=$1
  shift
  for pattern in "$@"; do
    grep -Eq -- "$pattern" "$file" || fail "no line matching '$pattern' in:"$'\n'"$(cat "$file")"
  done
}

mkdir "$scratch/cwd"
while read -r name; do
  [ -n "$name" ] || continue
  sample="$dir/output/$name.dcm"
  rm -f "$sample"
  (cd "$scratch/cwd" && "$dir/$name") >"$scratch/built.out" 2>"$scratch/built.err" ||
    fail "$name without a file exits $?: $(cat "$scratch/built.err")"
  [ ! -s "$scratch/built.err" ] || fail "$name printed on standard error: $(cat "$scratch/built.err")"
  [ -f "$sample" ] || fail "$name wrote no sample to $sample"
  [ -z "$(ls -A "$scratch/cwd")" ] || fail "$name wrote into the current directory: $(ls -A "$scratch/cwd")"
  head -n 1 "$scratch/built.out" | grep -qF "$sample" || fail "$name does not say where it wrote its sample"
  cp "$sample" "$scratch/first.dcm"

  "$dir/$name" >/dev/null 2>&1 || fail "$name fails on its second run"
  ! cmp -s "$sample" "$scratch/first.dcm" || fail "$name wrote the same bytes twice: its UIDs are not new"

  cp "$scratch/first.dcm" "$scratch/given.dcm"
  "$dir/$name" "$scratch/given.dcm" >"$scratch/given.out" 2>"$scratch/given.err" ||
    fail "$name on its own sample exits $?: $(cat "$scratch/given.err")"
  cmp -s "$scratch/given.dcm" "$scratch/first.dcm" || fail "$name changed the file it was given"
  tail -n +2 "$scratch/built.out" | diff - "$scratch/given.out" >/dev/null ||
    fail "$name prints another thing for its sample given as a file"

  cp "$other" "$scratch/other.dcm"
  status=0
  "$dir/$name" "$scratch/other.dcm" >"$scratch/other.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || fail "$name on $other exits $status: $(cat "$scratch/other.out")"
  cmp -s "$scratch/other.dcm" "$other" || fail "$name changed the file it was given"

  case "$name" in
  keldata_example)
    expect "$scratch/built.out" '^\(0008,0018\) UI SOPInstanceUID \[2\.25\.[1-9][0-9]{0,38}\]' \
      '^\(0010,1002\) SQ OtherPatientIDsSequence \(1 items\)$' '^    \(0010,0020\) LO PatientID \[H2-778\]'
    # The sample holds the object its SOP Class UID names: the validator finds no error in it.
    if command -v dciodvfy >/dev/null; then
      dciodvfy "$sample" >"$scratch/dciodvfy.out" 2>&1 || true
      expect "$scratch/dciodvfy.out" '^RawData$'
      ! grep -E '^(Error|Warning)' "$scratch/dciodvfy.out" || fail "dciodvfy on the keldata sample: $(cat "$scratch/dciodvfy.out")"
    fi
    ;;
  structure_set_example)
    expect "$scratch/built.out" \
      '^RT Structure Set "PELVIS" \(Pelvis contours\) of Doe\^Jane \(KV-0001\): 2 ROIs$' \
      '^ROI 1 "PTV": type PTV, colour \(255, 0, 0\), frame of reference 2\.25\.[1-9][0-9]{0,38}$' \
      '^  3 contours$' \
      '^    contour 1: CLOSED_PLANAR, 8 points, z 0$' \
      '^    contour 3: CLOSED_PLANAR, 8 points, z 5$' \
      '^ROI 2 "BODY": type EXTERNAL, colour \(0, 128, 255\), frame of reference 2\.25\.' \
      '^    contour 2: CLOSED_PLANAR, 12 points, z 2\.5$'
    expect "$scratch/other.out" 'is not an RT Structure Set .*: skipped$'
    # A file that claims to be a structure set but holds nearly nothing: read, with warnings.
    if /usr/bin/python3 -c 'import pydicom' 2>/dev/null; then
      /usr/bin/python3 - "$scratch/partial.dcm" <<'PY'
import sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.481.3'
meta.MediaStorageSOPInstanceUID = generate_uid()
meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = Dataset()
ds.file_meta = meta
ds.SOPClassUID = meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
ds.PatientName = 'Doe^Jane'
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.save_as(sys.argv[1], write_like_original=False)
PY
      "$dir/$name" "$scratch/partial.dcm" >"$scratch/partial.out" 2>"$scratch/partial.err" ||
        fail "$name on a nearly empty structure set exits $?"
      expect "$scratch/partial.err" '^WARN  korvid\.plexra: .* absent in '
    fi
    ;;
  esac
done <"$dir/examples.list"
echo "examples: $(grep -c . "$dir/examples.list") checked"
