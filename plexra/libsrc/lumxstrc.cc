/*
 * Finds the parts of a structure set by the numbers or UIDs stored in them. Lookups for a single
 * item go through findSequenceItem with the getter of the key, while contours, of which one ROI
 * may have several, are gathered by collectContours into the caller's list or vector. Gathering
 * moves the current position of the ROI Contour Sequence, so it must not run inside another walk
 * of that sequence.
 */
#include "plexra/lumxstrc.h"

#include <new>

namespace {

/// Walks the ROI Contour Sequence from its first item to its end and appends the items that
/// refer to the ROI. The walk ends when the current position reaches the end of the sequence;
/// the placeholder item there is never asked for its number.
template <class Container>
UtCondition collectContours(LumROIContourSequence &sequence, Container &contours, int roiNumber)
{
    try {
        // A bad status here means there is no first item: the loop is skipped, and an empty
        // sequence gives an empty container and EC_Normal.
        UtCondition status = sequence.gotoFirstItem();
        contours.clear();
        LumROIContourSequence::Item *item = nullptr;
        while (status.good() && sequence.getCurrentItem(item).good()) {
            int value = 0;
            const UtCondition result = item->getReferencedROINumber(value, 0);
            // An item whose number cannot be read ends the walk, and the container keeps the
            // matches found before it.
            if (result.bad())
                return result;
            // Only the pointer is stored, so a result is usable no longer than its item in the
            // sequence. With items that refer to ROIs 1, 2 and 1, asking for 1 gives the first and
            // the third.
            if (value == roiNumber)
                contours.push_back(item);
            status = sequence.gotoNextItem();
        }
        return EC_Normal;
    } catch (const std::bad_alloc &) {
        return EC_MemoryExhausted;
    }
}

} // namespace

LumStructureSet::LumStructureSet() = default;

LumStructureSet::LumStructureSet(const LumStructureSet &copy) = default;

// As an lvalue, source selects the copying constructor of the base and is not moved from.
LumStructureSet::LumStructureSet(LumStructureSet &&source) : LumStructureSetIOD(source) {}

LumStructureSet &LumStructureSet::operator=(const LumStructureSet &copy)
{
    LumStructureSetIOD::operator=(copy);
    return *this;
}

LumStructureSet &LumStructureSet::operator=(LumStructureSet &&source)
{
    LumStructureSetIOD::operator=(source);
    return *this;
}

LumStructureSet::~LumStructureSet() = default;

UtCondition LumStructureSet::loadFile(const UtFilename &fileName, E_FileReadMode readMode,
                                      E_TransferSyntax readXfer)
{
    return loadObjectFile(*this, fileName, readMode, readXfer);
}

LumStructureSetROISequence::Item &LumStructureSet::getROI(int roiNumber)
{
    return findSequenceItem(getStructureSetROISequence(), roiNumber,
                            &LumStructureSetROISequence::Item::getROINumber);
}

LumRTROIObservationsSequence::Item &LumStructureSet::getObservation(int observationNumber)
{
    return findSequenceItem(getRTROIObservationsSequence(), observationNumber,
                            &LumRTROIObservationsSequence::Item::getObservationNumber);
}

// Searches the same sequence as getObservation, but by the ROI an observation refers to and not by
// the observation's own number.
LumRTROIObservationsSequence::Item &LumStructureSet::getObservationByROINumber(int roiNumber)
{
    return findSequenceItem(getRTROIObservationsSequence(), roiNumber,
                            &LumRTROIObservationsSequence::Item::getReferencedROINumber);
}

LumReferencedFrameOfReferenceSequence::Item &LumStructureSet::getFrameOfReference(const UtString &frameOfReferenceUID)
{
    return findSequenceItem(getReferencedFrameOfReferenceSequence(), frameOfReferenceUID,
                            &LumReferencedFrameOfReferenceSequence::Item::getFrameOfReferenceUID);
}

UtCondition LumStructureSet::getContoursForROINumber(UtList<LumROIContourSequence::Item *> &contours,
                                                     int roiNumber)
{
    return collectContours(getROIContourSequence(), contours, roiNumber);
}

UtCondition LumStructureSet::getContoursForROINumber(UtVector<LumROIContourSequence::Item *> &contours,
                                                     int roiNumber)
{
    return collectContours(getROIContourSequence(), contours, roiNumber);
}
