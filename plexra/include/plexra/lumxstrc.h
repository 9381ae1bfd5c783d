// LumStructureSet: an RT Structure Set that loads itself from a file and finds, in its own
// sequences, an ROI or an observation by number, a referenced frame of reference by UID and
// the contours of one ROI. It holds no data beyond what LumStructureSetIOD holds. Its finders
// are built on the search shared with the other convenience classes (plexra/lumxsupp.h).
#ifndef PLEXRA_LUMXSTRC_H
#define PLEXRA_LUMXSTRC_H

#include "keldata/kelxfer.h"
#include "plexra/lumdefine.h"
#include "plexra/lumstrct.h"
#include "plexra/lumxsupp.h"
#include "utcore/utcond.h"
#include "utcore/utfname.h"
#include "utcore/utlist.h"
#include "utcore/utstring.h"
#include "utcore/utvector.h"

class PLEXRA_EXPORT LumStructureSet : public LumStructureSetIOD {
public:
    LumStructureSet();
    LumStructureSet(const LumStructureSet &copy);
    /// Copies: the source keeps its attributes and items.
    LumStructureSet(LumStructureSet &&source);
    LumStructureSet &operator=(const LumStructureSet &copy);
    /// Copies: the source keeps its attributes and items.
    LumStructureSet &operator=(LumStructureSet &&source);
    ~LumStructureSet() override;

    /// Loads the file and reads its dataset. By default the kind of file (with meta information
    /// or a bare dataset) and its transfer syntax are detected. A file that cannot be loaded returns the
    /// data library's condition and leaves the object as it was; a dataset of another SOP class
    /// returns RT_EC_InvalidValue, and the object is then cleared.
    virtual UtCondition loadFile(const UtFilename &fileName, E_FileReadMode readMode = ERM_autoDetect,
                                 E_TransferSyntax readXfer = EXS_Unknown);

    // The finders return an item owned by the sequence searched: the first one whose value
    // matches, or the sequence's placeholder item (isValid() false, every getter failing) when
    // none does. The sequence's current position is left on the result (at the end for the
    // placeholder). Items whose value cannot be read are passed over.

    /// The item of the Structure Set ROI Sequence with this ROI Number (3006,0022).
    LumStructureSetROISequence::Item &getROI(int roiNumber);
    /// The item of the RT ROI Observations Sequence with this Observation Number (3006,0082).
    LumRTROIObservationsSequence::Item &getObservation(int observationNumber);
    /// The item of the RT ROI Observations Sequence with this Referenced ROI Number (3006,0084).
    LumRTROIObservationsSequence::Item &getObservationByROINumber(int roiNumber);
    /// The item of the Referenced Frame of Reference Sequence with this Frame of Reference UID
    /// (0020,0052), compared as the whole text.
    LumReferencedFrameOfReferenceSequence::Item &getFrameOfReference(const UtString &frameOfReferenceUID);

    /// Replaces the container's entries by every item of the ROI Contour Sequence whose
    /// Referenced ROI Number (3006,0084) is roiNumber, in sequence order; EC_Normal once the walk
    /// has reached the end of the sequence (no item, or none matching, gives an empty container).
    /// An item whose number cannot be read stops the walk with the getter's condition, the
    /// container holding the matches before it and the current position left on that item.
    /// EC_MemoryExhausted when the container cannot grow.
    UtCondition getContoursForROINumber(UtList<LumROIContourSequence::Item *> &contours, int roiNumber);
    UtCondition getContoursForROINumber(UtVector<LumROIContourSequence::Item *> &contours, int roiNumber);
};

#endif
