// libFuzzer target: DicomImage on arbitrary bytes. Each input is loaded as a file and whatever
// image it describes is rendered; then its first bytes choose a pixel description (sizes, bit
// layout, photometric interpretation, frames, rescale, window, constructor flags) and the rest
// become the Pixel Data of an image in memory, so that every layout and window path sees it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <kelpix/kelpix.h>

namespace {

unsigned long gSink = 0; // keeps the rendering from being optimised away

void renderAll(DicomImage &image)
{
    if (image.getStatus() != EI_Normal) {
        if (image.getOutputDataSize(8) != 0 || image.getWidth() != 0)
            __builtin_trap(); // a bad image answers nothing
        // but one bad only for the dataset's VOI takes a window, which makes it normal
        if (image.setWindow(1.0, 1.0) == 0)
            return;
        if (image.getStatus() != EI_Normal)
            __builtin_trap();
    }
    const unsigned long size = image.getOutputDataSize(8);
    if (size != image.getWidth() * image.getHeight() || size == 0)
        __builtin_trap();
    std::vector<unsigned char> out(size);
    for (unsigned long f = 0; f < image.getFrameCount() && f < 4; ++f)
        if (image.getOutputData(out.data(), out.size(), 8, f, 0) == 0)
            __builtin_trap();
    for (unsigned char v : out)
        gSink += v;
    if (image.getOutputData(out.data(), out.size(), 8, image.getFrameCount(), 0) != 0)
        __builtin_trap();
}

void exercise(DicomImage &image, const std::uint8_t *choice)
{
    renderAll(image);
    image.setMinMaxWindow(choice[0] & 1);
    renderAll(image);
    image.setHistogramWindow((choice[0] >> 1) / 256.0);
    renderAll(image);
    image.setRoiWindow(choice[1] % 40, choice[2] % 40, choice[3], choice[4], choice[5] % 3);
    renderAll(image);
    image.setWindow(static_cast<signed char>(choice[6]) * 300.0, choice[7] * 3.0 - 10.0);
    renderAll(image);
    image.setNoVoiTransformation();
    renderAll(image);
}

constexpr std::size_t ChoiceBytes = 24;

// An image in memory described by the first ChoiceBytes bytes, the rest its Pixel Data.
void described(const std::uint8_t *data, std::size_t size)
{
    static const unsigned short allocated[] = {0, 1, 8, 8, 12, 16, 16, 32};
    static const char *const photometric[] = {"MONOCHROME1", "MONOCHROME2", "RGB", "MONOCHROME2 "};
    KelItem item;
    item.putAndInsertUint16(KelTagKey(0x0028, 0x0002), static_cast<unsigned short>(data[0] % 4 == 0 ? 3 : 1));
    item.putAndInsertString(KelTagKey(0x0028, 0x0004), photometric[data[1] % 4]);
    if (data[2] & 0x80)
        item.putAndInsertString(KelTagKey(0x0028, 0x0008), std::to_string(int(data[2] & 0x7F) - 8).c_str());
    item.putAndInsertUint16(KelTagKey(0x0028, 0x0010), static_cast<unsigned short>(data[3] % 40));
    item.putAndInsertUint16(KelTagKey(0x0028, 0x0011), static_cast<unsigned short>(data[4] % 40));
    item.putAndInsertUint16(KelTagKey(0x0028, 0x0100), allocated[data[5] % 8]);
    item.putAndInsertUint16(KelTagKey(0x0028, 0x0101), static_cast<unsigned short>(data[6] % 20));
    if (data[7] & 0x80)
        item.putAndInsertUint16(KelTagKey(0x0028, 0x0102), static_cast<unsigned short>(data[7] % 20));
    item.putAndInsertUint16(KelTagKey(0x0028, 0x0103), static_cast<unsigned short>(data[8] % 3));
    if (data[9] & 1) {
        item.putAndInsertString(KelTagKey(0x0028, 0x1050), std::to_string(int(data[10]) * 40 - 2000).c_str());
        item.putAndInsertString(KelTagKey(0x0028, 0x1051), std::to_string(int(data[11]) * 10 - 20).c_str());
    }
    if (data[9] & 2) {
        item.putAndInsertString(KelTagKey(0x0028, 0x1053), std::to_string((int(data[12]) - 128) / 16.0).c_str());
        item.putAndInsertString(KelTagKey(0x0028, 0x1052), std::to_string(int(data[13]) * 8 - 1024).c_str());
    }
    item.putAndInsertUint8Array(KelTagKey(0x7FE0, 0x0010), data + ChoiceBytes, size - ChoiceBytes);
    DicomImage image(&item, EXS_Unknown, data[14] & 7, data[15] % 4, data[16] % 4);
    exercise(image, data + ChoiceBytes - 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    KelFileFormat file;
    if (file.loadBuffer(data, size).good()) {
        DicomImage image(&file, EXS_Unknown, KIF_ClampFrameRange, 0, 0);
        static const std::uint8_t choice[8] = {3, 1, 1, 7, 7, 0, 0x20, 0x40};
        exercise(image, choice);
    }
    if (size >= ChoiceBytes)
        described(data, size);
    return 0;
}
