// Captures the messages of the "korvid.plexra" logger for the duration of a test.
#ifndef PLEXRA_TESTS_LOGCAPTURE_H
#define PLEXRA_TESTS_LOGCAPTURE_H

#include <string>
#include <vector>

#include <log4cplus/appender.h>
#include <log4cplus/tstring.h>

#include "utlog/utlog.h"

struct CapturedMessage {
    int level;
    std::string text;
    std::string file;
    std::string function;
    int line;
};

/// While alive: an appender of its own on the library's logger at the given level (default:
/// everything from trace up). The level and appenders are restored afterwards.
class LogCapture {
public:
    explicit LogCapture(int level = 0);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const std::vector<CapturedMessage> &messages() const;
    /// Just the texts, in order; with a level, those of that level only.
    std::vector<std::string> texts() const;
    std::vector<std::string> texts(int level) const;
    /// How many messages of the level have exactly that text.
    int count(int level, const std::string &text) const;
    void clear();

    /// Writes a mark into the logging library's message stream (of this thread). Composing any
    /// message takes the stream afresh and overwrites the mark, so streamMarked() stays true
    /// only as long as no message has been composed since.
    void markStream();
    bool streamMarked() const;

private:
    korvid::log4cplus::SharedAppenderPtr theAppender;
    int theOldLevel;
    korvid::log4cplus::tostringstream *theStream = nullptr;
};

#endif
