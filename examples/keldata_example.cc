// Loads a DICOM file given on the command line and prints its meta information and dataset,
// the first items of each sequence. Without an argument, it builds a small Raw Data object with
// new UIDs, saves it into the build tree (examples/output/keldata_example.dcm) and prints what it
// reads back. A file it is given is only read.
//
//   keldata_example [file]
#include <cstdio>
#include <iostream>
#include <string>

#include <keldata/keldata.h>

#include "example_support.h"

namespace {

// Items printed per sequence; a large file's thousands of contours are summed up in one line.
const unsigned long ItemsShown = 3;

void print(const KelItem &item, int depth)
{
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    for (unsigned long i = 0; i < item.card(); ++i) {
        const KelElement *e = item.getElement(i);
        std::cout << indent << e->getTag().getKey() << ' ' << e->getTag().getVR().getVRName() << ' '
                  << e->getTag().getTagName();
        if (const auto *sq = dynamic_cast<const KelSequenceOfItems *>(e)) {
            std::cout << " (" << sq->card() << " items)\n";
            for (unsigned long k = 0; k < sq->card() && k < ItemsShown; ++k) {
                std::cout << indent << "  item " << k << '\n';
                print(*sq->getItem(k), depth + 2);
            }
            if (sq->card() > ItemsShown)
                std::cout << indent << "  ... " << sq->card() - ItemsShown << " more items\n";
            continue;
        }
        if (const auto *px = dynamic_cast<const KelPixelData *>(e); px && px->isEncapsulated()) {
            std::cout << " (" << px->getFragments().size() << " fragments)\n";
            continue;
        }
        UtString text;
        e->getUtStringArray(text, true);
        if (text.size() > 64)
            text = text.substr(0, 61) + "...";
        std::cout << " [" << text << "] (" << e->getLength() << " bytes)\n";
    }
}

// A Raw Data object (1.2.840.10008.5.1.4.1.1.66) of a few attributes, every one its modules
// require: the patient (with another ID of theirs in a nested sequence), the study, the series,
// the equipment, the raw data's own and the SOP common ones, and an empty acquisition context.
UtCondition writeSample(const UtString &path)
{
    KelFileFormat file;
    KelDataset *ds = file.getDataset();
    const struct {
        KelTagKey key;
        const char *value;
    } values[] = {
        {KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.66"}, // SOP Class UID: Raw Data Storage
        {KelTagKey(0x0008, 0x0018), nullptr},                      // SOP Instance UID
        {KelTagKey(0x0008, 0x0020), "20240115"},                   // Study Date
        {KelTagKey(0x0008, 0x0023), "20240115"},                   // Content Date
        {KelTagKey(0x0008, 0x0030), "093000"},                     // Study Time
        {KelTagKey(0x0008, 0x0033), "093500"},                     // Content Time
        {KelTagKey(0x0008, 0x0050), ""},                           // Accession Number
        {KelTagKey(0x0008, 0x0060), "OT"},                         // Modality
        {KelTagKey(0x0008, 0x0070), "korvid"},                     // Manufacturer
        {KelTagKey(0x0008, 0x0090), ""},                           // Referring Physician's Name
        {KelTagKey(0x0008, 0x9123), nullptr},                      // Creator-Version UID
        {KelTagKey(0x0010, 0x0010), "Doe^Jane"},                   // Patient's Name
        {KelTagKey(0x0010, 0x0020), "PID-0001"},                   // Patient ID
        {KelTagKey(0x0010, 0x0030), ""},                           // Patient's Birth Date
        {KelTagKey(0x0010, 0x0040), "F"},                          // Patient's Sex
        {KelTagKey(0x0018, 0x0015), "PELVIS"},                     // Body Part Examined (unpaired)
        {KelTagKey(0x0020, 0x000D), nullptr},                      // Study Instance UID
        {KelTagKey(0x0020, 0x000E), nullptr},                      // Series Instance UID
        {KelTagKey(0x0020, 0x0010), "S-1"},                        // Study ID
        {KelTagKey(0x0020, 0x0011), "1"},                          // Series Number
        {KelTagKey(0x0020, 0x0013), "1"},                          // Instance Number
    };
    for (const auto &v : values) {
        const UtCondition put = ds->putAndInsertString(v.key, v.value ? v.value : example::newUID().c_str());
        if (put.bad())
            return put;
    }
    // Other Patient IDs Sequence: one item with an ID the patient has at another hospital.
    auto *otherIDs = new KelSequenceOfItems(KelTag(KelTagKey(0x0010, 0x1002)));
    auto *otherID = new KelItem();
    otherID->putAndInsertString(KelTagKey(0x0010, 0x0020), "H2-778");
    otherID->putAndInsertString(KelTagKey(0x0010, 0x0022), "TEXT");
    otherIDs->append(otherID);
    ds->insert(otherIDs);
    ds->insert(new KelSequenceOfItems(KelTag(KelTagKey(0x0040, 0x0555)))); // Acquisition Context Sequence
    return file.saveFile(path);
}

} // namespace

int main(int argc, char **argv)
{
    example::showWarningsOnStandardError();
    UtString path;
    if (argc > 1) {
        path = argv[1];
    } else {
        path = example::sampleOutputPath("keldata_example.dcm");
        const UtCondition saved = writeSample(path);
        if (saved.bad())
            return example::fail("cannot write " + path, saved);
        std::cout << "wrote the sample dataset to " << path << '\n';
    }
    KelFileFormat file;
    const UtCondition loaded = file.loadFile(path);
    if (loaded.bad())
        return example::fail("cannot load " + path, loaded);
    std::cout << "# transfer syntax: " << KelXfer(file.getDataset()->getOriginalXfer()).getXferName() << '\n';
    std::cout << "# meta information\n";
    print(*file.getMetaInfo(), 0);
    std::cout << "# dataset\n";
    print(*file.getDataset(), 0);
    return 0;
}
