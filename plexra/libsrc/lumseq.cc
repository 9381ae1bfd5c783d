// The item-independent parts of reading and writing a sequence element.
#include "plexra/lumseq.h"

#include <new>

#include "utlog/utlog.h"

namespace {
// log4cplus's warning level: the checks made while writing only serve the log.
constexpr int WarningLevel = 30000;
} // namespace

// The condition tells whether the lookup succeeded, the pointer whether the items may be read, so
// callers must test both. An empty type-1 sequence, for example, is found but fails its check: the
// condition is good and sequence stays null.
UtCondition LumSequenceSupport::findForReading(KelItem &item, const KelTagKey &tag, const UtString &card,
                                               const UtString &type, const char *moduleName,
                                               KelSequenceOfItems *&sequence)
{
    sequence = nullptr;
    KelSequenceOfItems *found = nullptr;
    UtCondition result = item.findAndGetSequence(tag, found, false, false);
    // Anything under the tag that is not a sequence element counts as absent.
    if (result.good() && (!found || found->getVR() != EVR_SQ))
        result = EC_TagNotFound;
    if (result.bad()) {
        // Only an absent type-1 or type-2 sequence is reported: no element is made for the others.
        if ((LumItemSupport::typeIs(type, "1") || LumItemSupport::typeIs(type, "2")) &&
            KEL_plexraLogger.isEnabledFor(WarningLevel)) {
            // The temporary element only lends its tag to the message; with a bad condition the
            // check returns before it looks at the value.
            KelSequenceOfItems absent(KelTag(tag, KelVR(EVR_SQ)));
            LumTypes::checkElementValue(absent, card, type, result, moduleName);
        }
        return result;
    }
    if (LumTypes::checkElementValue(*found, card, type, result, moduleName))
        sequence = found;
    return result;
}

// The position is kept in the caller's stack, so the same stack must be passed on each step. False
// means the end when result is untouched, or an entry that is not an item when result is
// EC_CorruptedData; result therefore needs a good value beforehand.
bool LumSequenceSupport::nextDatasetItem(KelSequenceOfItems &sequence, KelStack &stack, bool first,
                                         KelItem *&datasetItem, UtCondition &result)
{
    datasetItem = nullptr;
    if (sequence.nextObject(stack, first).bad())
        return false;
    datasetItem = stack.top() ? stack.top()->asItem() : nullptr;
    if (!datasetItem) {
        result = EC_CorruptedData;
        return false;
    }
    return true;
}

KelSequenceOfItems *LumSequenceSupport::newSequenceElement(const KelTagKey &tag)
{
    // Returns null when memory runs out; otherwise the caller owns the element until finishWrite
    // takes it over.
    return new (std::nothrow) KelSequenceOfItems(KelTag(tag, KelVR(EVR_SQ)));
}

UtCondition LumSequenceSupport::appendDatasetItem(KelSequenceOfItems &sequence, KelItem *&datasetItem)
{
    datasetItem = new (std::nothrow) KelItem();
    if (!datasetItem)
        return EC_MemoryExhausted;
    // On success the sequence owns the item, and datasetItem stays as a borrowed pointer through
    // which it can be filled.
    const UtCondition result = sequence.append(datasetItem);
    if (result.bad()) {
        delete datasetItem;
        datasetItem = nullptr;
    }
    return result;
}

// Serves a write for which no sequence element was made: type 1 is refused, any other type
// succeeds with nothing inserted.
UtCondition LumSequenceSupport::finishEmptyWrite(const KelTagKey &tag, const UtString &card,
                                                 const UtString &type, const char *moduleName)
{
    if (!LumItemSupport::typeIs(type, "1"))
        return EC_Normal;
    const UtCondition result = RT_EC_InvalidValue;
    if (KEL_plexraLogger.isEnabledFor(WarningLevel)) {
        KelSequenceOfItems absent(KelTag(tag, KelVR(EVR_SQ)));
        LumTypes::checkElementValue(absent, card, type, result, moduleName);
    }
    return result;
}

// Takes over sequence on every path: the item receives it or it is deleted here. A bad incoming
// result prevents the insertion.
UtCondition LumSequenceSupport::finishWrite(KelSequenceOfItems *sequence, bool hasContent, UtCondition result,
                                            KelItem &item, const UtString &card, const UtString &type,
                                            const char *moduleName)
{
    const bool warnings = KEL_plexraLogger.isEnabledFor(WarningLevel);
    bool inserted = false;
    if (hasContent) {
        if (result.good()) {
            result = item.insert(sequence, true, false);
            inserted = result.good();
        }
        if (warnings)
            LumTypes::checkElementValue(*sequence, card, type, result, moduleName);
    } else if (LumItemSupport::typeIs(type, "1")) {
        result = RT_EC_InvalidValue;
        if (warnings)
            LumTypes::checkElementValue(*sequence, card, type, result, moduleName);
    }
    // Testing result would not do here: an optional sequence without content ends with a good
    // result yet was never inserted. The deletion comes last because the checks above still read
    // the element.
    if (!inserted)
        delete sequence;
    return result;
}
