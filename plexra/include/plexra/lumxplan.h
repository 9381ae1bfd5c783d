// LumPlan: an RT Plan that loads itself from a file and finds, in its own sequences, a beam, a
// fraction group, a dose reference, a patient setup, a tolerance table or a brachytherapy
// application setup by its number. It holds no data beyond what LumPlanIOD holds. Its finders
// are built on the search shared with the other convenience classes (plexra/lumxsupp.h).
#ifndef PLEXRA_LUMXPLAN_H
#define PLEXRA_LUMXPLAN_H

#include "keldata/kelxfer.h"
#include "plexra/lumdefine.h"
#include "plexra/lumplan.h"
#include "plexra/lumxsupp.h"
#include "utcore/utcond.h"
#include "utcore/utfname.h"

class PLEXRA_EXPORT LumPlan : public LumPlanIOD {
public:
    LumPlan();
    LumPlan(const LumPlan &copy);
    /// Copies: the source keeps its attributes and items.
    LumPlan(LumPlan &&source);
    LumPlan &operator=(const LumPlan &copy);
    /// Copies: the source keeps its attributes and items.
    LumPlan &operator=(LumPlan &&source);
    ~LumPlan() override;

    /// Loads the file and reads its dataset. By default the kind of file (with meta information
    /// or a bare dataset) and its transfer syntax are detected. A file that cannot be loaded
    /// returns the data library's condition and leaves the object as it was; a dataset of another
    /// SOP class returns RT_EC_InvalidValue, and the object is then cleared.
    virtual UtCondition loadFile(const UtFilename &fileName, E_FileReadMode readMode = ERM_autoDetect,
                                 E_TransferSyntax readXfer = EXS_Unknown);

    // The finders return the first item of the sequence searched whose number (at position 0)
    // equals the one sought, or the sequence's placeholder item (isValid() false, every getter
    // failing) when none does. The result belongs to the sequence; the sequence's current
    // position is left on it (at the end for the placeholder). Items whose number cannot be read
    // are passed over.

    /// The item of the Application Setup Sequence with this Application Setup Number (300A,0234).
    LumApplicationSetupSequence::Item &getApplicationSetup(int number);
    /// The item of the Beam Sequence with this Beam Number (300A,00C0).
    LumBeamSequence::Item &getBeam(int number);
    /// The item of the Dose Reference Sequence with this Dose Reference Number (300A,0012).
    LumDoseReferenceSequence::Item &getDoseReference(int number);
    /// The item of the Fraction Group Sequence with this Fraction Group Number (300A,0071).
    LumFractionGroupSequence::Item &getFractionGroup(int number);
    /// The item of the Patient Setup Sequence with this Patient Setup Number (300A,0182).
    LumPatientSetupSequence::Item &getPatientSetup(int number);
    /// The item of the Tolerance Table Sequence with this Tolerance Table Number (300A,0042).
    LumToleranceTableSequence::Item &getToleranceTable(int number);
};

#endif
