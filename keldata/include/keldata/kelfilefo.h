// KelFileFormat: a DICOM file, its meta information and its dataset.
#ifndef KELDATA_KELFILEFO_H
#define KELDATA_KELFILEFO_H

#include <cstddef>
#include <cstdint>

#include "keldata/keldset.h"
#include "keldata/kelmeta.h"
#include "utcore/utfname.h"

/// UID root of the identifiers keldata makes up (implementation class UID).
#define KELDATA_IMPLEMENTATION_CLASS_UID "2.25.12977211716112521128666206843958982749"
#define KELDATA_IMPLEMENTATION_VERSION_NAME "KORVID_010"

class KELDATA_EXPORT KelFileFormat {
public:
    KelFileFormat();
    KelFileFormat(const KelFileFormat &) = delete;
    KelFileFormat &operator=(const KelFileFormat &) = delete;
    virtual ~KelFileFormat();

    /// Loads a DICOM file (preamble, meta group) or a bare dataset. readXfer EXS_Unknown
    /// detects the transfer syntax; another value is used for a bare dataset (a file's meta
    /// group names its own). maxReadLength is not used: a regular file is mapped read-only and
    /// its values are slices of the mapping, which stays mapped while any value (or copy of
    /// one) uses it; so the file must not be truncated or rewritten in place meanwhile
    /// (replacing it, as saveFile does, is safe). Deflated and big-endian files, and inputs
    /// that cannot be mapped, are read into memory.
    /// On failure the object is left empty and the condition tells why.
    virtual UtCondition loadFile(const UtFilename &fileName, E_TransferSyntax readXfer = EXS_Unknown,
                                 E_GrpLenEncoding groupLength = EGL_noChange,
                                 std::uint32_t maxReadLength = 4096,
                                 E_FileReadMode readMode = ERM_autoDetect);
    /// The same for bytes in memory (copied).
    UtCondition loadBuffer(const void *data, std::size_t length, E_TransferSyntax readXfer = EXS_Unknown,
                           E_GrpLenEncoding groupLength = EGL_noChange,
                           E_FileReadMode readMode = ERM_autoDetect);
    /// Writes a DICOM file (preamble, meta group) in explicit or implicit VR little endian.
    /// Encapsulated pixel data is written only under its own transfer syntax (pass
    /// the dataset's original one). Group lengths are not written. An element that a reader of
    /// the file written would not read back as it is (a value under the tag of a sequence in
    /// implicit VR, a long FL under an FD tag in explicit VR ...) fails the save with
    /// EC_CorruptedData naming its tag.
    /// The meta group is made for the file written: its version, transfer syntax UID and
    /// implementation class UID and version name are written anew, and its media storage UIDs
    /// are the dataset's SOP Class and Instance UIDs (whatever their VR) or, for a dataset without
    /// a SOP Class UID, those of group 0002 in the dataset, or else of the meta group read. The
    /// other group 0002 elements are kept: those the dataset holds, then those of the meta group
    /// read (Source, Sending and Receiving AE Titles, Private Information, ...).
    /// The file is replaced: written to a temporary file in the target's directory, flushed to
    /// disk and renamed over the target, so a failed save leaves it as it was. A symbolic link
    /// is followed to the file it names; an existing file keeps its permission bits; a hard
    /// link to the old file keeps the old content.
    virtual UtCondition saveFile(const UtFilename &fileName,
                                 E_TransferSyntax writeXfer = EXS_LittleEndianExplicit);

    KelDataset *getDataset() { return &theDataset; }
    const KelDataset *getDataset() const { return &theDataset; }
    KelMetaInfo *getMetaInfo() { return &theMetaInfo; }
    const KelMetaInfo *getMetaInfo() const { return &theMetaInfo; }
    void clear();

private:
    KelMetaInfo theMetaInfo;
    KelDataset theDataset;
};

#endif
