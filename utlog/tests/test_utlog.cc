#include <gtest/gtest.h>

#include <log4cplus/appender.h>
#include <log4cplus/spi/loggingevent.h>

#include <string>
#include <vector>

#include "utcore/utstring.h"
#include "utlog/utlog.h"

namespace {
// Keeps every message it is handed, with its level and source location.
class CaptureAppender : public korvid::log4cplus::Appender {
public:
    struct Message {
        int level;
        std::string text, file, function;
        int line;
    };
    std::vector<Message> messages;

    ~CaptureAppender() override { destructorImpl(); }
    void close() override {}

protected:
    void append(const korvid::log4cplus::spi::InternalLoggingEvent &event) override
    {
        messages.push_back({event.getLogLevel(), event.getMessage(), event.getFile(), event.getFunction(),
                            event.getLine()});
    }
};
// Emits a warning through the logger the way the toolkit's libraries do.
void warn(const korvid::log4cplus::Logger &logger, const std::string &text)
{
    korvid::log4cplus::detail::macro_forced_log(logger, korvid::log4cplus::WARN_LOG_LEVEL, UtString(text),
                                                __FILE__, __LINE__, __PRETTY_FUNCTION__);
}
} // namespace

TEST(UtLog, MessagesReachAnAppenderWithTheirSourceLocation)
{
    UtLogger logger = UtLog::getLogger("korvid.test.capture");
    korvid::log4cplus::SharedAppenderPtr appender(new CaptureAppender);
    auto *capture = static_cast<CaptureAppender *>(appender.get());
    logger.addAppender(appender);
    logger.setLogLevel(30000);

    EXPECT_FALSE(logger.isEnabledFor(10000));
    EXPECT_TRUE(logger.isEnabledFor(30000));
    EXPECT_TRUE(logger.isEnabledFor(40000));

    const int line = __LINE__ + 4;
    if (logger.isEnabledFor(30000)) {
        std::ostringstream &oss = korvid::log4cplus::detail::get_macro_body_oss();
        oss << "value " << 42;
        korvid::log4cplus::detail::macro_forced_log(logger, 30000, UtString(oss.str()), __FILE__, __LINE__,
                                                    __PRETTY_FUNCTION__);
    }
    ASSERT_EQ(capture->messages.size(), 1u);
    EXPECT_EQ(capture->messages[0].text, "value 42");
    EXPECT_EQ(capture->messages[0].level, 30000);
    EXPECT_EQ(capture->messages[0].line, line);
    EXPECT_NE(capture->messages[0].file.find("test_utlog.cc"), std::string::npos);
    EXPECT_NE(capture->messages[0].function.find("TestBody"), std::string::npos);

    // The same name gives the same logger.
    UtLogger again = UtLog::getLogger("korvid.test.capture");
    EXPECT_EQ(again.getLogLevel(), 30000);
    logger.removeAllAppenders();
}

// A host that has configured nothing hears nothing from log4cplus about the toolkit's loggers.
// A logger that is not the toolkit's, in the same process and state, still draws log4cplus's
// complaint: that shows the complaint was not already spent when the toolkit's logger spoke.
TEST(UtLog, UnconfiguredLoggingStaysQuietOnStandardError)
{
    UtLogger logger = UtLog::getLogger("korvid.test.quiet");
    ASSERT_TRUE(logger.isEnabledFor(korvid::log4cplus::WARN_LOG_LEVEL));

    testing::internal::CaptureStderr();
    warn(logger, "a toolkit warning nobody configured");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    warn(korvid::log4cplus::Logger::getInstance("host.unconfigured"), "a host warning");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No appenders could be found"), std::string::npos);
}

// What a host attaches to the root logger receives every toolkit message, once, and the host's
// level on the root decides what is emitted.
TEST(UtLog, HostAppenderOnTheRootReceivesTheToolkitsMessages)
{
    korvid::log4cplus::Logger root = korvid::log4cplus::Logger::getRoot();
    korvid::log4cplus::SharedAppenderPtr appender(new CaptureAppender);
    auto *capture = static_cast<CaptureAppender *>(appender.get());
    root.addAppender(appender);
    const int oldLevel = root.getLogLevel();

    UtLogger logger = UtLog::getLogger("korvid.test.host");
    UtLog::getLogger("korvid.test.host");
    EXPECT_EQ(logger.getAllAppenders().size(), 1u); // asking again adds no appender
    warn(logger, "missing value");
    ASSERT_EQ(capture->messages.size(), 1u);
    EXPECT_EQ(capture->messages[0].text, "missing value");
    EXPECT_EQ(capture->messages[0].level, korvid::log4cplus::WARN_LOG_LEVEL);

    root.setLogLevel(korvid::log4cplus::ERROR_LOG_LEVEL);
    EXPECT_FALSE(logger.isEnabledFor(korvid::log4cplus::WARN_LOG_LEVEL));
    EXPECT_TRUE(logger.isEnabledFor(korvid::log4cplus::ERROR_LOG_LEVEL));

    root.setLogLevel(oldLevel);
    root.removeAppender(appender);
}
