// The conditions of keldata.
#ifndef KELDATA_KELERROR_H
#define KELDATA_KELERROR_H

#include "keldata/keldefine.h"
#include "utcore/utcond.h"

// Declares the conditions with which keldata's functions report failure through UtCondition;
// extern means the definitions lie elsewhere, so including this header creates no copies.
extern KELDATA_EXPORT const UtConditionConst EC_IllegalCall;
extern KELDATA_EXPORT const UtConditionConst EC_CorruptedData;
extern KELDATA_EXPORT const UtConditionConst EC_InvalidCharacter;
extern KELDATA_EXPORT const UtConditionConst EC_ValueRepresentationViolated;
// For example, three values against the VM "2-2n" give this, four do not; a malformed VM string
// gives EC_IllegalParameter instead.
extern KELDATA_EXPORT const UtConditionConst EC_ValueMultiplicityViolated;
extern KELDATA_EXPORT const UtConditionConst EC_MaximumLengthViolated;
extern KELDATA_EXPORT const UtConditionConst EC_TagNotFound;
// KelItem::insert returns this when the tag is present and replaceOld is false; the caller then
// still owns the element and must delete it.
extern KELDATA_EXPORT const UtConditionConst EC_DoubledTag;
extern KELDATA_EXPORT const UtConditionConst EC_InvalidTag;
extern KELDATA_EXPORT const UtConditionConst EC_InvalidVR;
extern KELDATA_EXPORT const UtConditionConst EC_InvalidLength;
extern KELDATA_EXPORT const UtConditionConst EC_InvalidStream;
extern KELDATA_EXPORT const UtConditionConst EC_PrematureEnd;
extern KELDATA_EXPORT const UtConditionConst EC_SequenceEnd;
extern KELDATA_EXPORT const UtConditionConst EC_NestingTooDeep;
extern KELDATA_EXPORT const UtConditionConst EC_NotDicom;
extern KELDATA_EXPORT const UtConditionConst EC_UnsupportedTransferSyntax;
extern KELDATA_EXPORT const UtConditionConst EC_DeflateFailed;
extern KELDATA_EXPORT const UtConditionConst EC_CannotWriteEncapsulated;
extern KELDATA_EXPORT const UtConditionConst EC_ValueOutOfRange;

#endif
