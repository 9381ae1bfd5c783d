/*
 * Defines the module's error conditions as constants that pair a code with a fixed text, which
 * functions return and callers compare or test with good() and bad().
 */
#include "keldata/kelerror.h"

// A const at namespace scope has internal linkage unless an extern declaration comes first, so a
// new condition must be declared in the header too. Codes 1 to 20 are taken without gaps; reusing
// one would give two conditions the same module and code.
#define KEL_ERROR(name, code, text) \
    const UtConditionConst name(UT_MODULE_keldata, code, UT_STATUS_Error, text)

KEL_ERROR(EC_IllegalCall, 1, "Illegal call, perhaps wrong parameters");
KEL_ERROR(EC_CorruptedData, 2, "Corrupted data");
KEL_ERROR(EC_InvalidCharacter, 3, "Invalid character in value");
KEL_ERROR(EC_ValueRepresentationViolated, 4, "Value representation violated");
KEL_ERROR(EC_ValueMultiplicityViolated, 5, "Value multiplicity violated");
KEL_ERROR(EC_MaximumLengthViolated, 6, "Maximum VR length violated");
KEL_ERROR(EC_TagNotFound, 7, "Tag not found");
KEL_ERROR(EC_DoubledTag, 8, "Doubled tag");
KEL_ERROR(EC_InvalidTag, 9, "Invalid tag");
KEL_ERROR(EC_InvalidVR, 10, "Invalid VR");
KEL_ERROR(EC_InvalidLength, 11, "Invalid length");
KEL_ERROR(EC_InvalidStream, 12, "Invalid stream");
KEL_ERROR(EC_PrematureEnd, 13, "Premature end of stream");
KEL_ERROR(EC_SequenceEnd, 14, "End of sequence");
KEL_ERROR(EC_NestingTooDeep, 15, "Items nested too deep");
KEL_ERROR(EC_NotDicom, 16, "Not a DICOM file or dataset");
KEL_ERROR(EC_UnsupportedTransferSyntax, 17, "Unsupported transfer syntax");
KEL_ERROR(EC_DeflateFailed, 18, "Deflated data corrupt");
KEL_ERROR(EC_CannotWriteEncapsulated, 19, "Encapsulated pixel data cannot be written in this transfer syntax");
KEL_ERROR(EC_ValueOutOfRange, 20, "Value out of range");
