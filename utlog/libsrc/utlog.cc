#include "utlog/utlog.h"

#include <log4cplus/initializer.h>

namespace {
// Sets log4cplus up once, the first time a logger is asked for, and keeps it for the
// life of the process.
void initialiseLogging()
{
    static log4cplus::Initializer initializer;
    (void)initializer;
}
} // namespace

UtLogger::~UtLogger() = default;

UtLogger UtLog::getLogger(const char *name)
{
    initialiseLogging();
    return UtLogger(korvid::log4cplus::Logger::getInstance(name ? name : ""));
}
