// Transfer syntaxes, byte orders and the modes of file reading.
#ifndef KELDATA_KELXFER_H
#define KELDATA_KELXFER_H

#include "keldata/keldefine.h"
#include "utcore/utstring.h"

/// The transfer syntaxes keldata tells apart. Encapsulated ones are encoded as explicit VR
/// little endian with pixel data kept as fragments.
enum E_TransferSyntax {
    EXS_Unknown = -1,
    EXS_LittleEndianImplicit = 0,
    EXS_BigEndianImplicit = 1,
    EXS_LittleEndianExplicit = 2,
    EXS_BigEndianExplicit = 3,
    EXS_DeflatedLittleEndianExplicit = 4,
    EXS_JPEGBaseline = 5,
    EXS_JPEGExtended = 6,
    EXS_JPEGLossless = 7,
    EXS_JPEGLosslessSV1 = 8,
    EXS_JPEGLSLossless = 9,
    EXS_JPEGLSLossy = 10,
    EXS_JPEG2000Lossless = 11,
    EXS_JPEG2000 = 12,
    EXS_RLELossless = 13,
    EXS_OtherEncapsulated = 14 ///< any other transfer syntax UID: explicit VR little endian, encapsulated
};

enum E_ByteOrder { EBO_unknown = 0, EBO_LittleEndian = 1, EBO_BigEndian = 2 };

/// Byte order of the running machine.
extern KELDATA_EXPORT const E_ByteOrder gLocalByteOrder;

/// Length encoding of sequences and items when written.
enum E_EncodingType { EET_ExplicitLength = 0, EET_UndefinedLength = 1 };

/// What to do with group length elements (gggg,0000) when reading.
enum E_GrpLenEncoding { EGL_noChange = 0, EGL_withoutGL = 1, EGL_recalcGL = 2, EGL_withGL = 3 };

/// What a file is expected to be: detect, a bare dataset, or a file with meta information.
enum E_FileReadMode { ERM_autoDetect = 0, ERM_dataset = 1, ERM_fileOnly = 2 };

/// Facts about a transfer syntax.
class KELDATA_EXPORT KelXfer {
public:
    KelXfer(E_TransferSyntax xfer);
    /// From a UID (trailing NUL or space padding ignored); unknown UIDs give EXS_OtherEncapsulated
    /// when they look like a UID, EXS_Unknown otherwise.
    explicit KelXfer(const char *uid);

    E_TransferSyntax getXfer() const { return theXfer; }
    const char *getXferID() const;   ///< UID; "" for EXS_Unknown
    const char *getXferName() const; ///< a readable name
    bool isExplicitVR() const;
    E_ByteOrder getByteOrder() const;
    bool isEncapsulated() const;
    bool isDeflated() const;

private:
    E_TransferSyntax theXfer;
    UtString theOtherUID; ///< the UID of EXS_OtherEncapsulated
};

#endif
