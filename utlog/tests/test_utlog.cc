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

    void close() override {}

protected:
    void append(const korvid::log4cplus::spi::InternalLoggingEvent &event) override
    {
        messages.push_back({event.getLogLevel(), event.getMessage(), event.getFile(), event.getFunction(),
                            event.getLine()});
    }
};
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
