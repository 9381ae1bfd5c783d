// libFuzzer target: arbitrary bytes read as every RT object but the structure set (which has
// fuzz_plexra). The input is written to a scratch file and loaded once; each object class reads
// the dataset and writes itself into a new one. The convenience classes load the file and are
// asked what users ask: doses of a few voxels and a frame, a beam by a number the input picks,
// the windows and the rendered frames of an image. Failures are expected; crashes, reads out
// of bounds and leaks are what this looks for.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <plexra/plexra.h>

#include "scratchfile.h"

namespace {

unsigned long gSink = 0; // keeps the reads from being optimised away

const ScratchFile &input()
{
    static const ScratchFile file("fuzz_objects");
    return file;
}

// Reads the dataset into a new object and writes it into a new dataset.
template <class Object>
void readAndWrite(KelItem &dataset)
{
    Object object;
    object.read(dataset);
    KelDataset out;
    object.write(out);
    gSink += out.card();
}

void askDose(const UtFilename &path)
{
    LumDose dose;
    if (dose.loadFile(path).bad())
        return;
    const unsigned int width = dose.getDoseImageWidth(), height = dose.getDoseImageHeight();
    double value = 0;
    // Corners and one voxel past them: the getters must refuse what lies beyond the data.
    for (unsigned int x : {0u, width ? width - 1 : 0u, width})
        for (unsigned int y : {0u, height ? height - 1 : 0u, height})
            gSink += dose.getDose(value, x, y, 0).good();
    UtVector<double> frame;
    if (dose.getDoseImage(frame, 0).good())
        gSink += frame.size();
}

void askPlan(const UtFilename &path, int picked)
{
    LumPlan plan;
    if (plan.loadFile(path).bad())
        return;
    UtString name;
    plan.getBeam(picked).getBeamName(name, 0);
    plan.getBeam(1).getBeamName(name, 0);
    gSink += name.size() + plan.getFractionGroup(picked).isValid() + plan.getDoseReference(picked).isValid();
}

void askImage(const UtFilename &path, int picked)
{
    LumImage image;
    if (image.loadFile(path).bad())
        return;
    double centre = 0, width = 0;
    gSink += image.getWindow(centre, width).good();
    UtVector<unsigned char> pixels;
    const unsigned long frames = image.getFrameCount();
    for (unsigned long frame = 0; frame < frames && frame < 3; ++frame) {
        switch ((static_cast<unsigned>(picked) + frame) % 5) {
        case 0: image.setWindow(static_cast<double>(picked % 4096), static_cast<double>(picked % 97)); break;
        case 1: image.setMinMaxWindow(0); break;
        case 2: image.setHistogramWindow(0.05); break;
        case 3: image.setRoiWindow(0, 0, image.getWidth() / 2 + 1, image.getHeight() / 2 + 1, frame); break;
        default: image.setNoVoiTransformation(); break;
        }
        if (image.getOutputData(pixels, frame).good())
            gSink += pixels.size();
    }
    gSink += image.getOutputData(pixels, frames).good(); // one past the last frame: refused
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!input().write(data, size))
        return 0;
    int picked = 0;
    if (size != 0)
        std::memcpy(&picked, data, size < sizeof picked ? size : sizeof picked);

    KelFileFormat file;
    if (file.loadFile(input().path()).good()) {
        KelDataset &dataset = *file.getDataset();
        readAndWrite<LumDoseIOD>(dataset);
        readAndWrite<LumPlanIOD>(dataset);
        readAndWrite<LumImageIOD>(dataset);
        readAndWrite<LumIonPlanIOD>(dataset);
        readAndWrite<LumIonBeamsTreatmentRecordIOD>(dataset);
        readAndWrite<LumTreatmentSummaryRecordIOD>(dataset);
    }
    askDose(input().path());
    askPlan(input().path(), picked);
    askImage(input().path(), picked);
    return 0;
}
