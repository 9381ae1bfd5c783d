// The parts of the object classes that do not depend on their members.
#include "plexra/lumiod.h"

#include "plexra/lumtypes.h"
#include "utlog/utlog.h"

namespace {

namespace logging = korvid::log4cplus;

const KelTagKey SOPClassUIDTag(0x0008, 0x0016);

} // namespace

// A dataset passes only when the element check succeeds and the UID text equals sopClassUID
// exactly; the caller receives the failing step's own condition where there is one.
UtCondition LumIODSupport::checkSOPClass(KelItem &dataset, const char *sopClassUID, const SourceLocation &where)
{
    KelUniqueIdentifier element(KelTag(SOPClassUIDTag), 0);
    UtCondition result = LumTypes::getAndCheckElementFromDataset(dataset, element, "1", "1", "SOPCommonModule");
    if (result.bad())
        return result;
    UtString value;
    const UtCondition got = LumTypes::getStringValueFromElement(element, value, 0);
    // Running out of memory is returned as such, since an incomplete text would otherwise be
    // reported as a wrong class. Any other failure here is left to the comparison.
    if (got == EC_MemoryExhausted)
        return got;
    if (value == sopClassUID)
        return result;
    if (KEL_plexraLogger.isEnabledFor(logging::ERROR_LOG_LEVEL)) {
        // Logging never makes the check fail or throw.
        try {
            // The position logged is the caller's, because this function serves several object
            // classes.
            logging::detail::macro_forced_log(KEL_plexraLogger, logging::ERROR_LOG_LEVEL,
                                              LOG4CPLUS_TEXT("Invalid value for attribute SOPClassUID (0008,0016)"),
                                              where.file, where.line, where.function);
        } catch (...) {
        }
    }
    return RT_EC_InvalidValue;
}
