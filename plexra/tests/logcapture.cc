/*
 * Records what the library's logger emits while a LogCapture is alive. The constructor hooks a
 * CaptureAppender into the logger, append copies each event into its vector, and the query methods
 * filter that vector; the destructor unhooks it and restores the level.
 */
#include "logcapture.h"

#include <log4cplus/spi/loggingevent.h>

#include "plexra/lumtypes.h"

namespace {
class CaptureAppender : public korvid::log4cplus::Appender {
public:
    std::vector<CapturedMessage> messages;
    // log4cplus wants this call in the destructor of the derived class, while its close override
    // can still be reached.
    ~CaptureAppender() override { destructorImpl(); }
    void close() override {}

protected:
    void append(const korvid::log4cplus::spi::InternalLoggingEvent &event) override
    {
        messages.push_back(
            {event.getLogLevel(), event.getMessage(), event.getFile(), event.getFunction(), event.getLine()});
    }
};
} // namespace

LogCapture::LogCapture(int level)
    : theAppender(new CaptureAppender), theOldLevel(KEL_plexraLogger.getLogLevel())
{
    KEL_plexraLogger.addAppender(theAppender);
    KEL_plexraLogger.setLogLevel(level);
}

LogCapture::~LogCapture()
{
    KEL_plexraLogger.removeAppender(theAppender);
    KEL_plexraLogger.setLogLevel(theOldLevel);
}

const std::vector<CapturedMessage> &LogCapture::messages() const
{
    // The cast holds because the constructor alone sets theAppender. The reference is live: later
    // messages and clear change what it shows.
    return static_cast<CaptureAppender *>(theAppender.get())->messages;
}

std::vector<std::string> LogCapture::texts() const
{
    std::vector<std::string> t;
    for (const CapturedMessage &m : messages())
        t.push_back(m.text);
    return t;
}

std::vector<std::string> LogCapture::texts(int level) const
{
    std::vector<std::string> t;
    for (const CapturedMessage &m : messages())
        if (m.level == level)
            t.push_back(m.text);
    return t;
}

int LogCapture::count(int level, const std::string &text) const
{
    int n = 0;
    for (const CapturedMessage &m : messages())
        n += m.level == level && m.text == text;
    return n;
}

void LogCapture::clear()
{
    static_cast<CaptureAppender *>(theAppender.get())->messages.clear();
}

namespace {
const char *const kStreamMark = "<no message composed>";
}

void LogCapture::markStream()
{
    theStream = &korvid::log4cplus::detail::get_macro_body_oss();
    *theStream << kStreamMark;
}

bool LogCapture::streamMarked() const
{
    // Reads through the kept pointer, since fetching the stream again would wipe the mark. Without
    // an earlier markStream the answer is false.
    return theStream && theStream->str() == kStreamMark;
}
