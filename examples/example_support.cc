/*
 * Gives the example programs their common start-up, UID and input handling. fileToRead chooses the
 * input: a file named on the command line must pass holdsSOPClass, and without one the caller's
 * saveSample callback writes a sample under the build's output directory. Failures are printed
 * through fail on standard error, while a file of another kind is reported on standard output.
 * Both give a nonzero status, so a caller goes on to load path only at 0.
 */
#include "example_support.h"

#include <filesystem>
#include <iostream>
#include <random>
#include <system_error>

#include <log4cplus/consoleappender.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>

#include <keldata/keldata.h>
#include <utlog/utlog.h>

namespace example {

void showWarningsOnStandardError()
{
    UtLog::getLogger("korvid"); // sets log4cplus up
    // The argument true selects standard error, which keeps log lines apart from the results
    // printed on standard output.
    korvid::log4cplus::SharedAppenderPtr console(new korvid::log4cplus::ConsoleAppender(true));
    console->setLayout(std::unique_ptr<korvid::log4cplus::Layout>(
        new korvid::log4cplus::PatternLayout(LOG4CPLUS_TEXT("%-5p %c: %m%n"))));
    korvid::log4cplus::Logger toolkit = korvid::log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("korvid"));
    toolkit.addAppender(console);
    toolkit.setLogLevel(korvid::log4cplus::WARN_LOG_LEVEL);
}

UtString newUID()
{
    std::random_device random;
    unsigned __int128 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 32) | static_cast<std::uint32_t>(random());
    // A version 4 UUID: the version nibble 0100, the variant bits 10.
    const unsigned __int128 one = 1;
    // one is 128 bits wide, so these shifts do not overflow an int; the mask clears bits 76 to 79
    // before 4 (0100) is set there.
    value = (value & ~(one * 0xF << 76)) | (one * 4 << 76);
    value = (value & ~(one * 3 << 62)) | (one * 2 << 62);
    // A 128-bit value has at most 39 decimal digits. They are produced lowest first and so
    // appended backwards: 123 is stored as 3, 2, 1.
    char digits[40];
    int n = 0;
    for (; value != 0; value /= 10)
        digits[n++] = static_cast<char>('0' + static_cast<int>(value % 10));
    UtString uid = "2.25.";
    while (n > 0)
        uid += digits[--n];
    return uid;
}

UtString sampleOutputPath(const char *fileName)
{
    const std::filesystem::path dir(KORVID_EXAMPLE_OUTPUT_DIR);
    std::error_code error;
    // The error_code overload does not throw when the directory cannot be made.
    std::filesystem::create_directories(dir, error);
    return (dir / fileName).string();
}

int fail(const UtString &what, const UtCondition &result)
{
    std::cerr << what << ": " << result.text() << '\n';
    return 1;
}

bool holdsSOPClass(const UtString &path, const char *sopClassUID, const char *objectName, int &status)
{
    KelFileFormat file;
    const UtCondition loaded = file.loadFile(path);
    if (loaded.bad()) {
        status = fail("cannot load " + path, loaded);
        return false;
    }
    // The SOP class is what keldata reads: a value of another VR than the dictionary's (UI) is no
    // UID, and its text (the bytes of a UN value, say) says nothing about the object.
    KelElement *element = nullptr;
    UtString sopClass;
    if (file.getDataset()->findAndGetElement(KelTagKey(0x0008, 0x0016), element).good() &&
        element->getTag().getEVR() != EVR_UI) {
        std::cout << path << ": its SOP Class UID (0008,0016) is read as "
                  << element->getTag().getVR().getVRName() << ", not as UI, so it is not known to hold "
                  << objectName << ": skipped\n";
        status = OtherObject;
        return false;
    }
    // Without an element sopClass stays empty, which the message below prints as "absent".
    if (element)
        element->getUtString(sopClass, 0);
    if (sopClass == sopClassUID)
        return true;
    std::cout << path << " is not " << objectName << " (SOP Class UID "
              << (sopClass.empty() ? UtString("absent") : sopClass) << "): skipped\n";
    status = OtherObject;
    return false;
}

int fileToRead(int argc, char **argv, const char *sopClassUID, const char *objectName, const char *sampleName,
               const std::function<UtCondition(const UtString &)> &saveSample, UtString &path)
{
    int status = 0;
    if (argc > 1) {
        path = argv[1];
        // holdsSOPClass sets status only when it returns false.
        return holdsSOPClass(path, sopClassUID, objectName, status) ? 0 : status;
    }
    path = sampleOutputPath(sampleName);
    const UtCondition saved = saveSample(path);
    if (saved.bad())
        return fail("cannot write the sample to " + path, saved);
    std::cout << "wrote the sample to " << path << '\n';
    return 0;
}

} // namespace example
