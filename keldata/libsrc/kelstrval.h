// Helpers of the text and tag VR classes (internal to keldata): values by position,
// number parsing, replacing one value of a backslash-separated text, tags as text.
#ifndef KELDATA_KELSTRVAL_H
#define KELDATA_KELSTRVAL_H

#include <cstddef>

#include "keldata/kelerror.h"
#include "keldata/keltagkey.h"
#include "keldata/kelvalue.h"
#include "utcore/utvector.h"

/// The value at pos of a backslash-separated text as [b, e), without surrounding spaces and
/// without the trailing padding of the text. False beyond the last value; a text made only
/// of padding has no values.
bool kelFindTextValue(const KelValue &value, unsigned long pos, const char *&b, const char *&e);

/// A decimal number ([+-] digits [. digits] [e [+-] digits], at least one digit before the
/// exponent) filling [b, e) exactly, as strtod reads it. Too small a magnitude gives zero; too
/// large fails.
bool kelParseDecimal(const char *b, const char *e, double &v);

/// Appends the numbers of the backslash-separated decimal values of [p, end) (the text without
/// its trailing padding, not empty) to values, in the one pass over the bytes that also checks
/// their form: spaces may surround each number. False at the first value that is not a number
/// (empty, malformed or too large); values then holds the numbers before it.
bool kelReadDecimals(const char *p, const char *end, UtVector<double> &values);

/// An integer ([+-] digits) filling [b, e) exactly and fitting an int.
bool kelParseInteger(const char *b, const char *e, int &v);

/// Replaces the value at pos of a backslash-separated text by n bytes of text, or appends
/// it when pos is the number of values. EC_IllegalParameter when pos is beyond that.
UtCondition kelReplaceTextValue(KelValue &value, unsigned long pos, const char *text, std::size_t n);

/// A tag written "(gggg,eeee)", "gggg,eeee" or "ggggeeee" (hex, either case) filling [b, e).
bool kelParseTagText(const char *b, const char *e, KelTagKey &key);

#endif
