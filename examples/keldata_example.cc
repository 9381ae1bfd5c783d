// Loads a DICOM file given on the command line and prints its dataset. Without an argument,
// builds a small dataset, saves it, loads it back and prints what was read.
#include <cstdio>
#include <iostream>
#include <string>

#include <keldata/keldata.h>

namespace {

void print(const KelItem &item, int depth)
{
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    for (unsigned long i = 0; i < item.card(); ++i) {
        const KelElement *e = item.getElement(i);
        std::cout << indent << e->getTag().getKey() << ' ' << e->getTag().getVR().getVRName() << ' '
                  << e->getTag().getTagName();
        if (const auto *sq = dynamic_cast<const KelSequenceOfItems *>(e)) {
            std::cout << " (" << sq->card() << " items)\n";
            for (unsigned long k = 0; k < sq->card(); ++k) {
                std::cout << indent << "  item " << k << '\n';
                print(*sq->getItem(k), depth + 2);
            }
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

UtCondition writeSample(const char *path)
{
    KelFileFormat file;
    KelDataset *ds = file.getDataset();
    ds->putAndInsertString(KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.481.3");
    ds->putAndInsertString(KelTagKey(0x0008, 0x0018), "2.25.1234567890");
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
    std::string path;
    if (argc > 1) {
        path = argv[1];
    } else {
        path = "keldata_example.dcm";
        const UtCondition saved = writeSample(path.c_str());
        if (saved.bad()) {
            std::cerr << "cannot write " << path << ": " << saved.text() << '\n';
            return 1;
        }
        std::cout << "wrote " << path << '\n';
    }
    KelFileFormat file;
    const UtCondition loaded = file.loadFile(path.c_str());
    if (loaded.bad()) {
        std::cerr << "cannot load " << path << ": " << loaded.text() << '\n';
        return 1;
    }
    std::cout << "# transfer syntax: " << KelXfer(file.getDataset()->getOriginalXfer()).getXferName() << '\n';
    std::cout << "# meta information\n";
    print(*file.getMetaInfo(), 0);
    std::cout << "# dataset\n";
    print(*file.getDataset(), 0);
    return 0;
}
