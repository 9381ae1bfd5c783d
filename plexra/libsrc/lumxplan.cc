/*
 * Gives access to the numbered parts of a radiotherapy plan, such as its beams and fraction
 * groups. Each lookup hands findSequenceItem a sequence, the wanted number and the getter that
 * reads that number from an item, so the argument is the number stored in the item and not its
 * position. Loading goes through loadObjectFile, which receives the plan itself.
 */
#include "plexra/lumxplan.h"

LumPlan::LumPlan() = default;

LumPlan::LumPlan(const LumPlan &copy) = default;

// A named rvalue reference is an lvalue, so the base is copied here and not moved from.
LumPlan::LumPlan(LumPlan &&source) : LumPlanIOD(source) {}

LumPlan &LumPlan::operator=(const LumPlan &copy)
{
    // The base has to be named: a plain assignment of copy would call this same operator without
    // end.
    LumPlanIOD::operator=(copy);
    return *this;
}

LumPlan &LumPlan::operator=(LumPlan &&source)
{
    LumPlanIOD::operator=(source);
    return *this;
}

LumPlan::~LumPlan() = default;

UtCondition LumPlan::loadFile(const UtFilename &fileName, E_FileReadMode readMode, E_TransferSyntax readXfer)
{
    return loadObjectFile(*this, fileName, readMode, readXfer);
}

LumApplicationSetupSequence::Item &LumPlan::getApplicationSetup(int number)
{
    return findSequenceItem(getApplicationSetupSequence(), number,
                            &LumApplicationSetupSequence::Item::getApplicationSetupNumber);
}

LumBeamSequence::Item &LumPlan::getBeam(int number)
{
    return findSequenceItem(getBeamSequence(), number, &LumBeamSequence::Item::getBeamNumber);
}

LumDoseReferenceSequence::Item &LumPlan::getDoseReference(int number)
{
    return findSequenceItem(getDoseReferenceSequence(), number,
                            &LumDoseReferenceSequence::Item::getDoseReferenceNumber);
}

LumFractionGroupSequence::Item &LumPlan::getFractionGroup(int number)
{
    return findSequenceItem(getFractionGroupSequence(), number,
                            &LumFractionGroupSequence::Item::getFractionGroupNumber);
}

LumPatientSetupSequence::Item &LumPlan::getPatientSetup(int number)
{
    return findSequenceItem(getPatientSetupSequence(), number, &LumPatientSetupSequence::Item::getPatientSetupNumber);
}

LumToleranceTableSequence::Item &LumPlan::getToleranceTable(int number)
{
    return findSequenceItem(getToleranceTableSequence(), number,
                            &LumToleranceTableSequence::Item::getToleranceTableNumber);
}
