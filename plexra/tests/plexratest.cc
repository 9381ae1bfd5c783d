#include "plexratest.h"

#include "testutil.h"

namespace plexratest {

void check(const UtCondition &result)
{
    ASSERT_TRUE(result.good()) << result.text();
}

void put(KelItem &dataset, unsigned short group, unsigned short element, const char *value)
{
    ASSERT_TRUE(dataset.putAndInsertString(KelTagKey(group, element), value).good());
}

std::string uid(int n)
{
    return "1.2.826.0.1.3680043.2.1125.7." + std::to_string(n);
}

KelSequenceOfItems *addSequence(KelItem &parent, const KelTagKey &tag)
{
    auto *sequence = new KelSequenceOfItems(KelTag(tag, KelVR(EVR_SQ)));
    EXPECT_TRUE(parent.insert(sequence, true).good());
    return sequence;
}

KelItem *addDatasetItem(KelSequenceOfItems &sequence)
{
    auto *item = new KelItem();
    EXPECT_TRUE(sequence.append(item).good());
    return item;
}

KelSequenceOfItems *findSequence(KelItem &item, const KelTagKey &tag)
{
    KelSequenceOfItems *sequence = nullptr;
    item.findAndGetSequence(tag, sequence, false, false);
    return sequence;
}

std::string stringIn(KelItem &item, const KelTagKey &tag)
{
    UtString value;
    item.findAndGetUtStringArray(tag, value);
    return value;
}

void expectAlike(const KelItem &a, const KelItem &b, const std::string &path)
{
    ASSERT_EQ(a.card(), b.card()) << path;
    for (unsigned long i = 0; i < a.card(); ++i) {
        const KelElement *x = a.getElement(i);
        const KelElement *y = b.getElement(i);
        const std::string where = path + "/" + x->getTag().toString();
        ASSERT_EQ(x->getTag().getKey(), y->getTag().getKey()) << where;
        EXPECT_EQ(x->getVR(), y->getVR()) << where;
        EXPECT_EQ(x->getLength(), y->getLength()) << where;
        if (x->getVR() == EVR_SQ) {
            auto *sx = static_cast<const KelSequenceOfItems *>(x);
            auto *sy = static_cast<const KelSequenceOfItems *>(y);
            ASSERT_EQ(sx->card(), sy->card()) << where;
            for (unsigned long n = 0; n < sx->card(); ++n)
                expectAlike(*sx->getItem(n), *sy->getItem(n), where + "[" + std::to_string(n) + "]");
        } else {
            UtString vx, vy;
            x->getUtStringArray(vx);
            y->getUtStringArray(vy);
            EXPECT_EQ(vx, vy) << where;
        }
    }
}

namespace {

// Saves the dataset ds that a fixture script built to PATH.
const char *const SaveDataset = R"(
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = ds.SOPClassUID
meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
meta.TransferSyntaxUID = ExplicitVRLittleEndian
out = FileDataset(PATH, ds, file_meta=meta, preamble=b'\0' * 128)
out.is_little_endian = True
out.is_implicit_VR = False
out.save_as(PATH, write_like_original=False)
)";

} // namespace

void loadPydicomFile(const std::string &name, const char *script, KelFileFormat &file, std::string *path)
{
    const std::string where = testutil::tmpPath(name);
    if (path)
        *path = where;
    std::string printed;
    ASSERT_EQ(testutil::runPython("PATH = '" + where + "'\n" + script + SaveDataset, &printed), 0) << printed;
    check(file.loadFile(where.c_str()));
}

} // namespace plexratest
