// Loads a DICOM file given on the command line and prints its meta information and dataset,
// the first items of each sequence. Without an argument, it builds a small dataset with a new
// SOP Instance UID, saves it into the build tree (examples/output/keldata_example.dcm) and
// prints what it reads back. A file it is given is only read.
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

UtCondition writeSample(const UtString &path)
{
    KelFileFormat file;
    KelDataset *ds = file.getDataset();
    ds->putAndInsertString(KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.481.3");
    ds->putAndInsertString(KelTagKey(0x0008, 0x0018), example::newUID().c_str());
    ds->putAndInsertString(KelTagKey(0x0010, 0x0010), "Doe^Jane");
    ds->putAndInsertString(KelTagKey(0x0010, 0x0020), "PID-0001");
    ds->putAndInsertString(KelTagKey(0x3006, 0x0002), "Sample");

    // One ROI contour item holding a closed planar contour of three points.
    auto *roiContours = new KelSequenceOfItems(KelTag(KelTagKey(0x3006, 0x0039)));
    auto *roiContour = new KelItem();
    roiContour->putAndInsertString(KelTagKey(0x3006, 0x0084), "1");
    auto *contours = new KelSequenceOfItems(KelTag(KelTagKey(0x3006, 0x0040)));
    auto *contour = new KelItem();
    contour->putAndInsertString(KelTagKey(0x3006, 0x0042), "CLOSED_PLANAR");
    contour->putAndInsertString(KelTagKey(0x3006, 0x0046), "3");
    contour->putAndInsertString(KelTagKey(0x3006, 0x0050), "0\\0\\0\\10\\0\\0\\10\\10\\0");
    contours->append(contour);
    roiContour->insert(contours);
    roiContours->append(roiContour);
    ds->insert(roiContours);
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
