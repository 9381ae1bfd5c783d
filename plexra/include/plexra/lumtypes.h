// LumTypes: the base of every class of plexra, with the helpers that read, check and write
// single attributes; the library's logger and its result conditions.
#ifndef PLEXRA_LUMTYPES_H
#define PLEXRA_LUMTYPES_H

#include "keldata/keldata.h"
#include "plexra/lumdefine.h"
#include "utcore/utcond.h"
#include "utcore/utstring.h"
#include "utlog/utlog.h"

/// The library's logger, named "korvid.plexra".
extern PLEXRA_EXPORT UtLogger KEL_plexraLogger;

extern PLEXRA_EXPORT const UtConditionConst RT_EC_InvalidValue;
extern PLEXRA_EXPORT const UtConditionConst RT_EC_UnsupportedValue;
extern PLEXRA_EXPORT const UtConditionConst RT_EC_InvalidObject;

class PLEXRA_EXPORT LumTypes {
public:
    LumTypes() = default;
    LumTypes(const LumTypes &) = default;
    LumTypes &operator=(const LumTypes &) = default;
    virtual ~LumTypes();

    static UtCondition getElementFromDataset(KelItem &item, KelElement &element);
    static bool checkElementValue(KelElement &element, const UtString &vm, const UtString &type,
                                  const UtCondition &searchCond, const char *moduleName);
    static UtCondition getAndCheckElementFromDataset(KelItem &item, KelElement &element, const UtString &vm,
                                                     const UtString &type, const char *moduleName);
    static UtCondition getStringValueFromElement(const KelElement &element, UtString &value, signed long pos);
    static UtCondition getStringValueFromDataset(KelItem &item, const KelTagKey &tagKey, UtString &value);
    static UtCondition getAndCheckStringValueFromDataset(KelItem &item, const KelTagKey &tagKey, UtString &value,
                                                         const UtString &vm, const UtString &type,
                                                         const char *moduleName);
    static UtCondition putStringValueToDataset(KelItem &item, const KelTag &tag, const UtString &value,
                                               bool allowEmpty);
    static UtCondition addElementToDataset(UtCondition &result, KelItem &item, KelElement *element,
                                           const UtString &vm, const UtString &type, const char *moduleName);
};

#endif
