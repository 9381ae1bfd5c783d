// utlog: named loggers over log4cplus. korvid::log4cplus is log4cplus itself.
#ifndef UTLOG_UTLOG_H
#define UTLOG_UTLOG_H

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "utcore/utdefine.h"

#ifdef utlog_EXPORTS
#define UTLOG_EXPORT KORVID_DECL_EXPORT
#else
#define UTLOG_EXPORT KORVID_DECL_IMPORT
#endif

namespace korvid {
namespace log4cplus = ::log4cplus;
}

/// A named logger of the toolkit.
class UTLOG_EXPORT UtLogger : public korvid::log4cplus::Logger {
public:
    UtLogger() = default;
    explicit UtLogger(const korvid::log4cplus::Logger &base) : korvid::log4cplus::Logger(base) {}
    UtLogger(const UtLogger &) = default;
    UtLogger &operator=(const UtLogger &) = default;
    ~UtLogger();
};

/// Where the toolkit's loggers come from: every library takes its logger here once, by a dotted
/// name below "korvid" ("korvid.plexra" for plexra's messages on values and objects), and logs
/// through it with log4cplus. The host configures log4cplus as it likes (appenders, layouts,
/// levels on "korvid" or any logger below it); until it does, the messages go nowhere and log4cplus
/// stays silent. A host that wants the warnings and errors on standard error puts a console
/// appender on "korvid", as the examples do.
class UTLOG_EXPORT UtLog {
public:
    /// The logger of that name; the logging system is initialised on first use. The logger
    /// gets a null appender, so that log4cplus never complains about a message that a host
    /// without logging configuration does not receive; its messages still reach every
    /// appender the host puts on the root logger or on any ancestor ("korvid" for all of the
    /// toolkit's loggers), at the levels the host sets.
    static UtLogger getLogger(const char *name);
};

#endif
