// Uses each installed library through its umbrella header, the way a host program does that
// has not configured logging: it writes a structure set that lacks most of its attributes and
// reads it back, so that plexra has warnings to log, which must not reach standard error.
//
//   consumer <scratch file>
#include <keldata/keldata.h>
#include <plexra/plexra.h>
#include <utcore/utcore.h>
#include <utlog/utlog.h>

#include <iostream>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: consumer <scratch file>\n";
        return 2;
    }
    KelFileFormat file;
    KelDataset *ds = file.getDataset();
    if (ds->putAndInsertString(KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.481.3").bad() ||
        ds->putAndInsertString(KelTagKey(0x0008, 0x0018), "2.25.7").bad() ||
        ds->putAndInsertString(KelTagKey(0x0010, 0x0010), "Doe^Jane").bad() || file.saveFile(argv[1]).bad())
        return 1;

    LumStructureSet structureSet;
    if (structureSet.loadFile(argv[1]).bad())
        return 1;
    UtString name;
    if (structureSet.getPatientName(name, 0).bad() || name != "Doe^Jane")
        return 1;
    UtLogger logger = UtLog::getLogger("korvid.consumer");
    std::cout << "consumer: " << KelTag(KelTagKey(0x0010, 0x0010)).getTagName() << " = " << name << ", "
              << structureSet.getStructureSetROISequence().getNumberOfItems() << " ROIs\n";
    return 0;
}
