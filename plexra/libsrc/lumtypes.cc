// LumTypes: reading, checking and writing single attributes; the library's logger and its
// result conditions; the OB and OW members with bytes of their own.
#include "plexra/lumtypes.h"

#include <memory>
#include <new>

#include "plexra/lumseq.h"
#include "utlog/utlog.h"

// The library's only logger. Set up when the library is loaded, so that every operation may
// log; its destructor, registered by that initialisation, releases it when the library is
// unloaded.
UtLogger KEL_plexraLogger = UtLog::getLogger("korvid.plexra");

// Constant data: nothing to initialise at load.
const UtConditionConst RT_EC_InvalidValue(UT_MODULE_plexra, 1, UT_STATUS_Error, "Invalid Value");
const UtConditionConst RT_EC_UnsupportedValue(UT_MODULE_plexra, 2, UT_STATUS_Error, "Unsupported Value");
const UtConditionConst RT_EC_InvalidObject(UT_MODULE_plexra, 3, UT_STATUS_Error, "Invalid Object");

namespace {

namespace logging = korvid::log4cplus;

// Where a message is logged from, as the compiler gives it.
struct LumSourceLocation {
    const char *file;
    int line;
    const char *function;
};

// Emits one message of the library. Nothing is composed unless the level is enabled; the
// parts are written in order to the logging library's message stream. A message that cannot
// be composed or emitted is dropped: logging never makes an operation fail or throw.
template <typename... Parts>
void emitMessage(const LumSourceLocation &where, logging::LogLevel level, const Parts &...parts)
{
    if (!KEL_plexraLogger.isEnabledFor(level))
        return;
    try {
        logging::tostringstream &stream = logging::detail::get_macro_body_oss();
        (stream << ... << parts);
        logging::detail::macro_forced_log(KEL_plexraLogger, level, UtString(stream.str()), where.file,
                                          where.line, where.function);
    } catch (...) {
    }
}

// The source location is that of the logging statement.
#define LUM_LOG(level, ...) \
    emitMessage(LumSourceLocation{__FILE__, __LINE__, __PRETTY_FUNCTION__}, (level), __VA_ARGS__)

const char *const kDefaultModuleName = "RT object";

// The dictionary name of a tag, looked up only when a message is composed.
struct TagName {
    const KelTagKey &key;
};

std::ostream &operator<<(std::ostream &os, const TagName &name)
{
    return os << KelTag(name.key, nullptr).getTagName();
}

bool isType1Or2(const UtString &type)
{
    return LumItemSupport::typeIs(type, "1") || LumItemSupport::typeIs(type, "2");
}

bool warningsEnabled() { return KEL_plexraLogger.isEnabledFor(logging::WARN_LOG_LEVEL); }

// The element found for a member copied into it (absent: the lookup's condition); the member is
// emptied when there is none or it cannot be copied.
UtCondition copyFound(KelElement &element, const KelElement *found, const UtCondition &lookup)
{
    const UtCondition cond = found ? element.copyFrom(*found) : lookup;
    if (cond.bad())
        element.clear();
    return cond;
}

// addElementToDataset; verified: the element's value passed its check with this VM and type
// without a message, so a good insertion needs no check for the log.
UtCondition addElement(UtCondition &result, KelItem &item, KelElement *element, const UtString &vm,
                       const UtString &type, const char *moduleName, bool verified)
{
    // A null element is a copy the caller could not allocate.
    if (!element) {
        result = EC_MemoryExhausted;
        return result;
    }
    // Ours from here on, until the item takes it; deleted on every other path.
    std::unique_ptr<KelElement> owned(element);
    if (result.bad())
        return result;

    if (LumItemSupport::typeIs(type, "2") || !element->isEmpty(true)) {
        result = item.insert(element, true, false);
        if (result.good())
            owned.release();
        // The check only serves the log; a failed insertion reports the attribute as absent.
        if (warningsEnabled() && !(verified && result.good()))
            LumTypes::checkElementValue(*element, vm, type, result, moduleName);
    } else if (LumItemSupport::typeIs(type, "1")) {
        result = RT_EC_InvalidValue;
        if (warningsEnabled())
            LumTypes::checkElementValue(*element, vm, type, result, moduleName);
    }
    return result;
}

} // namespace

LumTypes::~LumTypes() = default;

UtCondition LumTypes::getElementFromDataset(KelItem &item, KelElement &element)
{
    KelElement *found = nullptr;
    const UtCondition cond = item.findAndGetElement(element.getTag().getKey(), found, false, false);
    return copyFound(element, cond.good() ? found : nullptr, cond);
}

bool LumTypes::checkElementValue(KelElement &element, const UtString &vm, const UtString &type,
                                 const UtCondition &searchCond, const char *moduleName)
{
    bool clean = false;
    return checkElementValue(element, vm, type, searchCond, moduleName, clean);
}

bool LumTypes::checkElementValue(KelElement &element, const UtString &vm, const UtString &type,
                                 const UtCondition &searchCond, const char *moduleName, bool &clean)
{
    clean = false;
    const KelTagKey &tag = element.getTag().getKey();
    const TagName name{tag};
    const char *module = moduleName ? moduleName : kDefaultModuleName;

    if (isType1Or2(type) && searchCond.bad()) {
        LUM_LOG(logging::WARN_LOG_LEVEL, name, " ", tag, " absent in ", module, " (type ", type, ")");
        return false;
    }
    if (element.isEmpty(true)) {
        if ((LumItemSupport::typeIs(type, "1") || LumItemSupport::typeIs(type, "1C")) && searchCond.good()) {
            LUM_LOG(logging::WARN_LOG_LEVEL, name, " ", tag, " empty in ", module, " (type ", type, ")");
            return false;
        }
        return true;
    }

    const UtCondition check = element.checkValue(vm, true);
    const UtConditionConst &found = check.condition();
    if (found == EC_InvalidCharacter) {
        LUM_LOG(logging::WARN_LOG_LEVEL, name, " ", tag, " contains invalid character(s) in ", module);
        return false;
    }
    if (found == EC_ValueRepresentationViolated) {
        LUM_LOG(logging::WARN_LOG_LEVEL, name, " ", tag, " violates VR definition in ", module);
        return false;
    }
    if (found == EC_ValueMultiplicityViolated) {
        const char *what = element.getVR() == EVR_SQ ? " #items" : " VM";
        LUM_LOG(logging::WARN_LOG_LEVEL, name, " ", tag, what, " != ", vm, " in ", module);
        return false;
    }
    if (found == EC_MaximumLengthViolated) {
        LUM_LOG(logging::WARN_LOG_LEVEL, name, " ", tag, " violates maximum VR length in ", module);
        return false;
    }
    if (check.bad()) {
        LUM_LOG(logging::DEBUG_LOG_LEVEL, "INTERNAL ERROR while checking value of ", name, " ", tag, " in ",
                module);
        return true;
    }
    clean = true;
    return true;
}

UtCondition LumTypes::getAndCheckElementFromDataset(KelItem &item, KelElement &element, const UtString &vm,
                                                    const UtString &type, const char *moduleName)
{
    UtCondition result = getElementFromDataset(item, element);
    if (!checkElementValue(element, vm, type, result, moduleName))
        result = RT_EC_InvalidValue;
    return result;
}

UtCondition LumTypes::getStringValueFromElement(const KelElement &element, UtString &value, signed long pos)
{
    const UtCondition cond = pos < 0 ? element.getUtStringArray(value, true)
                                     : element.getUtString(value, static_cast<unsigned long>(pos), true);
    if (cond.bad())
        value.clear();
    return cond;
}

UtCondition LumTypes::getStringValueFromDataset(KelItem &item, const KelTagKey &tagKey, UtString &value)
{
    return item.findAndGetUtString(tagKey, value, 0, false);
}

UtCondition LumTypes::getAndCheckStringValueFromDataset(KelItem &item, const KelTagKey &tagKey, UtString &value,
                                                        const UtString &vm, const UtString &type,
                                                        const char *moduleName)
{
    KelStack stack;
    UtCondition cond = item.search(tagKey, stack, ESM_fromHere, false);
    if (cond.good()) {
        KelElement *element = stack.top() ? stack.top()->asElement() : nullptr;
        if (!element)
            cond = EC_CorruptedData;
        else if (checkElementValue(*element, vm, type, cond, moduleName))
            cond = element->getUtString(value, 0, true);
        else
            cond = RT_EC_InvalidValue;
    } else if (isType1Or2(type)) {
        const char *name = KelTag(tagKey, nullptr).getTagName();
        const char *module = moduleName ? moduleName : kDefaultModuleName;
        LUM_LOG(logging::WARN_LOG_LEVEL, name, " ", tagKey, " absent in ", module, " (type ", type, ")");
    }
    if (cond.bad())
        value.clear();
    return cond;
}

UtCondition LumTypes::putStringValueToDataset(KelItem &item, const KelTag &tag, const UtString &value,
                                              bool allowEmpty)
{
    UtCondition result = EC_Normal;
    if (allowEmpty || !value.empty())
        result = item.putAndInsertUtStringArray(tag.getKey(), value, true);
    return result;
}

UtCondition LumTypes::addElementToDataset(UtCondition &result, KelItem &item, KelElement *element,
                                          const UtString &vm, const UtString &type, const char *moduleName)
{
    return addElement(result, item, element, vm, type, moduleName, false);
}

// The row helpers of the generated items and objects (see lumseq.h).

bool LumItemSupport::readElement(KelItem &item, KelElement &element, const UtString &vm, const UtString &type,
                                 const char *moduleName)
{
    KelElement *found = nullptr;
    item.findAndGetElement(element.getTag().getKey(), found, false, false);
    return readFound(found, element, vm, type, moduleName);
}

bool LumItemSupport::readFound(const KelElement *found, KelElement &element, const UtString &vm,
                               const UtString &type, const char *moduleName)
{
    // An absent attribute of such a type is emptied, without a message.
    if (!found && !isType1Or2(type)) {
        if (!element.isEmpty(true))
            element.clear();
        return false;
    }
    const UtCondition cond = copyFound(element, found, EC_TagNotFound);
    if (cond == EC_MemoryExhausted)
        throw std::bad_alloc(); // to the guarded read of the object or item
    bool clean = false;
    LumTypes::checkElementValue(element, vm, type, cond, moduleName, clean);
    return clean;
}

void LumItemSupport::findRows(const KelItem &item, const RowTag *rowsByTag, const std::size_t count,
                              const KelElement **found)
{
    std::size_t next = 0;
    for (unsigned long pos = 0, card = item.card(); pos < card && next < count; ++pos) {
        const KelElement *element = item.getElement(pos);
        const KelTagKey &key = element->getTag().getKey();
        while (next < count && rowsByTag[next].tag < key)
            found[rowsByTag[next++].row] = nullptr;
        if (next < count && rowsByTag[next].tag == key)
            found[rowsByTag[next++].row] = element;
    }
    while (next < count)
        found[rowsByTag[next++].row] = nullptr;
}

void LumItemSupport::writeElement(UtCondition &result, KelItem &item, const KelElement &element, const UtString &vm,
                                  const UtString &type, const char *moduleName, const bool verified)
{
    if (result.bad() || (!isType1Or2(type) && element.isEmpty(true)))
        return;
    KelObject *copy = element.clone();
    KelElement *copied = copy ? copy->asElement() : nullptr;
    if (copy && !copied)
        delete copy;
    addElement(result, item, copied, vm, type, moduleName, verified);
}

LumOwnedBinary::LumOwnedBinary(const LumOwnedBinary &copy) : KelOtherByteOtherWord(copy)
{
    own();
}

LumOwnedBinary &LumOwnedBinary::operator=(const LumOwnedBinary &copy)
{
    if (this != &copy) {
        KelOtherByteOtherWord::operator=(copy);
        own();
    }
    return *this;
}

LumOwnedBinary::~LumOwnedBinary() = default;

UtCondition LumOwnedBinary::copyFrom(const KelObject &rhs)
{
    const UtCondition result = KelOtherByteOtherWord::copyFrom(rhs);
    if (result.bad())
        return result;
    return own() ? UtCondition(EC_Normal) : UtCondition(EC_MemoryExhausted);
}

KelObject *LumOwnedBinary::clone() const
{
    std::unique_ptr<KelOtherByteOtherWord> copy(new (std::nothrow) KelOtherByteOtherWord(*this));
    unsigned char *bytes = nullptr;
    // The non-const getter makes the copy's value its own; this member's bytes are only read.
    if (!copy || copy->getUint8Array(bytes).bad())
        return nullptr;
    return copy.release();
}

bool LumOwnedBinary::own()
{
    unsigned char *bytes = nullptr;
    // The non-const getter copies the value unless it is already the member's alone.
    if (getUint8Array(bytes).good())
        return true;
    clear();
    return false;
}
