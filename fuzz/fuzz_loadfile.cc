// libFuzzer target: KelFileFormat::loadBuffer on arbitrary bytes, then every value read back.
// Each input is loaded as found (detecting file or dataset and transfer syntax) and once more
// as a bare dataset in a transfer syntax the input's size selects, so that the decoder of
// every encoding, and the inflater, see every input.
#include <cstddef>
#include <cstdint>

#include <keldata/keldata.h>

namespace {

unsigned long gSink = 0; // keeps the reads from being optimised away

void walk(const KelItem &item)
{
    UtString text;
    for (unsigned long i = 0; i < item.card(); ++i) {
        const KelElement *e = item.getElement(i);
        if (const auto *seq = dynamic_cast<const KelSequenceOfItems *>(e)) {
            for (unsigned long k = 0; k < seq->card(); ++k)
                walk(*seq->getItem(k));
            continue;
        }
        if (const auto *px = dynamic_cast<const KelPixelData *>(e); px && px->isEncapsulated()) {
            for (const KelValue &f : px->getFragments())
                gSink += f.length();
            continue;
        }
        e->getUtStringArray(text, true);
        gSink += text.size() + e->card();
    }
}

void load(const std::uint8_t *data, std::size_t size, E_TransferSyntax xfer, E_FileReadMode mode)
{
    KelFileFormat file;
    if (file.loadBuffer(data, size, xfer, EGL_noChange, mode).good()) {
        walk(*file.getMetaInfo());
        walk(*file.getDataset());
    } else if (file.getDataset()->card() != 0 || file.getMetaInfo()->card() != 0) {
        __builtin_trap(); // a failed load must leave the object empty
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    load(data, size, EXS_Unknown, ERM_autoDetect);
    static const E_TransferSyntax forced[] = {EXS_LittleEndianImplicit, EXS_BigEndianExplicit,
                                              EXS_DeflatedLittleEndianExplicit, EXS_LittleEndianExplicit};
    load(data, size, forced[size % 4], ERM_dataset);
    return 0;
}
