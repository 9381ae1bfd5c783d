#include "utlog/utlog.h"

#include <mutex>

#include <log4cplus/initializer.h>
#include <log4cplus/nullappender.h>

namespace {

// The name of the appender that keeps log4cplus quiet about a toolkit logger.
const char *const SilentAppenderName = "korvid.silent";

// Sets log4cplus up once, the first time a logger is asked for, and keeps it for the
// life of the process.
void initialiseLogging()
{
    static log4cplus::Initializer initializer;
    (void)initializer;
}

// log4cplus complains on standard error about a message that no appender receives, and a host
// that has not configured logging has none. A null appender on the logger itself takes every
// message without a word; additivity stays on, so whatever the host attaches to the root (or
// to any ancestor) still receives every message, and levels stay the host's to set.
void keepQuiet(log4cplus::Logger &logger)
{
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    if (logger.getAppender(SilentAppenderName))
        return;
    log4cplus::SharedAppenderPtr silent(new log4cplus::NullAppender);
    silent->setName(SilentAppenderName);
    logger.addAppender(silent);
}

} // namespace

UtLogger::~UtLogger() = default;

UtLogger UtLog::getLogger(const char *name)
{
    initialiseLogging();
    korvid::log4cplus::Logger logger = korvid::log4cplus::Logger::getInstance(name ? name : "");
    keepQuiet(logger);
    return UtLogger(logger);
}
