// Value checks of the text VRs and of value multiplicity (internal to keldata).
#ifndef KELDATA_KELVRCHK_H
#define KELDATA_KELVRCHK_H

#include <cstddef>

#include "keldata/kelerror.h"
#include "keldata/kelvr.h"
#include "utcore/utstring.h"

/// Whether count values suit the VM string ("1", "1-3", "1-n", "2-2n", "3-3n" ...):
/// EC_Normal, EC_ValueMultiplicityViolated, or EC_IllegalParameter for a malformed VM string.
KELDATA_EXPORT UtCondition kelCheckVM(unsigned long count, const UtString &vm);

/// Checks a text value of a text VR as stored (padding included): character repertoire
/// (EC_InvalidCharacter), length of each value (EC_MaximumLengthViolated), format of each
/// value (EC_ValueRepresentationViolated) and, when vm is not null, the number of values
/// (EC_ValueMultiplicityViolated). charset null or empty means the default repertoire.
/// oldFormat admits the older forms of dates and times (e.g. "1999.12.31", "12:30:00").
UtCondition kelCheckText(KelEVR vr, const char *text, std::size_t length, const UtString *vm,
                         const UtString *charset, bool oldFormat);

#endif
