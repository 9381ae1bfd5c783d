#!/usr/bin/python3
"""Writes the seeds of fuzz_resave into fuzz/corpus_resave with pydicom.

Each seed is a file shape whose save takes a path of its own: a DICOMDIR (its record offsets
are rewritten), a UN sequence whose items are in explicit VR (an implicit save must not write it
as it stands), LUT Data longer than explicit VR's 2-byte length in an implicit file, an explicit
VR big endian file (swapped on load, saved little endian), numbers stored in explicit VR under
VRs the dictionary does not give their tags (an implicit reader would take other numbers),
Pixel Data stored as UN before the Bits Allocated that tells OB from OW (tags out of order), an
OD value under a tag the dictionary gives FL (the same bytes are other numbers as FL), and bytes
under an FD tag that are no whole FD value. The UIDs are fixed, so the script writes the same
bytes at each run.

    /usr/bin/python3 fuzz/make_corpus_resave.py
"""
import io
import os
import struct
import tempfile

from pydicom import config
from pydicom.dataelem import DataElement, RawDataElement
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.filebase import DicomBytesIO
from pydicom.filewriter import write_dataset
from pydicom.fileset import FileSet
from pydicom.sequence import Sequence
from pydicom.tag import Tag
from pydicom.uid import ExplicitVRBigEndian, ExplicitVRLittleEndian, ImplicitVRLittleEndian

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus_resave")
ROOT = "2.25.3141592653589793238462643383"
CT_IMAGE = "1.2.840.10008.5.1.4.1.1.2"
RT_DOSE = "1.2.840.10008.5.1.4.1.1.481.2"
SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"


def new_file(sop_class, number, xfer):
    """A dataset with its meta group, ready for save_as in the transfer syntax given."""
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = sop_class
    ds.file_meta.MediaStorageSOPInstanceUID = f"{ROOT}.{number}"
    ds.file_meta.TransferSyntaxUID = xfer
    ds.is_little_endian = xfer != ExplicitVRBigEndian
    ds.is_implicit_VR = xfer == ImplicitVRLittleEndian
    ds.SOPClassUID = sop_class
    ds.SOPInstanceUID = f"{ROOT}.{number}"
    return ds


def save(ds, name):
    ds.save_as(os.path.join(CORPUS, name), write_like_original=False)


def dicomdir():
    """A patient, a study, two series of one image each: every record links down or across."""
    fs = FileSet()
    fs.UID = f"{ROOT}.10"
    for series in (1, 2):
        ds = new_file(CT_IMAGE, 10 + series, ExplicitVRLittleEndian)
        ds.PatientID = "RESAVE"
        ds.PatientName = "Resave^Seed"
        ds.StudyInstanceUID = f"{ROOT}.20"
        ds.StudyDate = "20240102"
        ds.StudyTime = "120000"
        ds.StudyID = "1"
        ds.AccessionNumber = ""
        ds.StudyDescription = ""
        ds.SeriesInstanceUID = f"{ROOT}.2{series}"
        ds.SeriesNumber = series
        ds.Modality = "CT"
        ds.InstanceNumber = 1
        fs.add(ds)
    with tempfile.TemporaryDirectory() as scratch:
        fs.write(scratch)
        with open(os.path.join(scratch, "DICOMDIR"), "rb") as f:
            data = f.read()
    with open(os.path.join(CORPUS, "dicomdir.dcm"), "wb") as f:
        f.write(data)


def un_sequence_of_explicit_items():
    """Referenced Image Sequence stored as UN, its two items encoded in explicit VR."""
    items = DicomBytesIO()
    items.is_little_endian = True
    items.is_implicit_VR = False
    for number in (1, 2):
        item = Dataset()
        item.ReferencedSOPClassUID = CT_IMAGE
        item.ReferencedSOPInstanceUID = f"{ROOT}.4{number}"
        body = DicomBytesIO()
        body.is_little_endian = True
        body.is_implicit_VR = False
        write_dataset(body, item)
        items.write(struct.pack("<HHI", 0xFFFE, 0xE000, len(body.getvalue())) + body.getvalue())
    ds = new_file(SECONDARY_CAPTURE, 30, ExplicitVRLittleEndian)
    ds.Modality = "OT"
    # Raw, and with UN kept as UN, so that pydicom writes the bytes as they are instead of
    # reading them as the sequence they hold.
    value = items.getvalue()
    ds[0x00081140] = RawDataElement(Tag(0x00081140), "UN", len(value), value, 0, False, True)
    config.replace_un_with_known_vr = False
    try:
        save(ds, "un_sequence_explicit_items.dcm")
    finally:
        config.replace_un_with_known_vr = True


def long_lut_data_implicit():
    """A Modality LUT of 32,768 entries: 65,536 bytes of LUT Data, two more than a 2-byte length holds."""
    entries = 32768
    ds = new_file(CT_IMAGE, 50, ImplicitVRLittleEndian)
    ds.Modality = "CT"
    lut = Dataset()
    lut.LUTDescriptor = [entries, 0, 16]
    lut.ModalityLUTType = "HU"
    lut.add(DataElement(0x00283006, "OW", struct.pack(f"<{entries}H", *(i * 2 for i in range(entries)))))
    ds.ModalityLUTSequence = Sequence([lut])
    save(ds, "long_lut_data_implicit.dcm")


def explicit_big_endian():
    """A small dose grid in explicit VR big endian: numbers of every width, a tag value, a
    sequence, and 16-bit pixel data swapped as the encoding says."""
    rows, columns = 2, 3
    ds = new_file(RT_DOSE, 60, ExplicitVRBigEndian)
    ds.Modality = "RTDOSE"
    ds.Rows = rows
    ds.Columns = columns
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 0
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.PixelSpacing = [2.5, 2.5]
    ds.ImagePositionPatient = [-10, -20, 5.5]
    ds.NumberOfFrames = 1
    ds.FrameIncrementPointer = 0x3004000C
    ds.GridFrameOffsetVector = [0.0]
    ds.DoseUnits = "GY"
    ds.DoseType = "PHYSICAL"
    ds.DoseSummationType = "PLAN"
    ds.DoseGridScaling = 0.001
    ds.add(DataElement(0x00189219, "SS", -300))  # a signed 16-bit value
    ds.add(DataElement(0x00209241, "FL", 0.25))  # a 32-bit float
    ds.add(DataElement(0x00189327, "FD", 1234.5))  # a 64-bit float
    reference = Dataset()
    reference.ReferencedSOPClassUID = "1.2.840.10008.5.1.4.1.1.481.5"
    reference.ReferencedSOPInstanceUID = f"{ROOT}.61"
    ds.ReferencedRTPlanSequence = Sequence([reference])
    ds.PixelData = struct.pack(f">{rows * columns}H", *range(100, 100 + rows * columns))
    ds["PixelData"].VR = "OW"
    save(ds, "explicit_big_endian.dcm")


def numbers_of_other_vrs():
    """Diffusion b-value as FL (the dictionary has FD), Tag Angle Second Axis as US 65535 (SS)
    and Rows as UL 512 (US), in explicit VR: read in implicit VR the same bytes are other numbers."""
    ds = new_file(SECONDARY_CAPTURE, 70, ExplicitVRLittleEndian)
    ds.Modality = "OT"
    ds.add(DataElement(0x00189087, "FL", 1000.0))
    ds.add(DataElement(0x00189219, "US", 65535))
    ds.add(DataElement(0x00280010, "UL", 512))
    save(ds, "numbers_other_vrs_explicit.dcm")


def pixel_data_un_before_bits_allocated():
    """Pixel Data stored as UN of 4 bytes, followed by Bits Allocated US 16: tags out of order, so
    that Bits Allocated is not known yet when Pixel Data is read. pydicom writes elements in tag
    order, so these two are put after its dataset by hand."""
    ds = new_file(SECONDARY_CAPTURE, 80, ExplicitVRLittleEndian)
    ds.Modality = "OT"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows = 1
    ds.Columns = 2
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 0
    out = io.BytesIO()
    ds.save_as(out, write_like_original=False)
    out.write(struct.pack("<HH2sHI", 0x7FE0, 0x0010, b"UN", 0, 4) + struct.pack("<2H", 0x1234, 0xABCD))
    out.write(struct.pack("<HH2sHH", 0x0028, 0x0100, b"US", 2, 16))
    with open(os.path.join(CORPUS, "pixel_data_un_before_bits_allocated.dcm"), "wb") as f:
        f.write(out.getvalue())


def value_under_other_vr(name, number, tag, vr, value):
    """A secondary capture holding, in explicit VR, one value of a VR the dictionary does not give
    its tag."""
    ds = new_file(SECONDARY_CAPTURE, number, ExplicitVRLittleEndian)
    ds.Modality = "OT"
    ds.add(DataElement(tag, vr, value))
    save(ds, name)


def double_under_float_tag():
    """Contrast/Bolus T1 Relaxivity (FL in the dictionary) stored as OD 1.5: read in implicit VR
    its 8 bytes are the two floats 0 and 1.9375."""
    value_under_other_vr("double_under_float_tag_explicit.dcm", 90, 0x00180013, "OD", struct.pack("<d", 1.5))


def bytes_under_double_tag():
    """Diffusion b-value (FD in the dictionary) stored as 4 bytes of OB: half an FD value, which an
    implicit reader would take as FD."""
    value_under_other_vr("bytes_under_double_tag_explicit.dcm", 100, 0x00189087, "OB", struct.pack("<f", 1000.0))


def main():
    os.makedirs(CORPUS, exist_ok=True)
    dicomdir()
    un_sequence_of_explicit_items()
    long_lut_data_implicit()
    explicit_big_endian()
    numbers_of_other_vrs()
    pixel_data_un_before_bits_allocated()
    double_under_float_tag()
    bytes_under_double_tag()


if __name__ == "__main__":
    main()
