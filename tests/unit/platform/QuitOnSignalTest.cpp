// SIGTERM, SIGINT and SIGHUP reach the UI thread as a Qt signal; the earlier handlers come back
// after.
#include "platform/QuitOnSignal.h"
#include "platform/DisplayLoss.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using namespace tunelarke;

namespace
{

// Passing a null new action makes sigaction only report the current handler; signal() would have
// to replace it to find out.
sighandler_t currentHandler(int number)
{
    struct sigaction now = {};
    ::sigaction(number, nullptr, &now);
    return now.sa_handler;
}

}  // namespace

TEST(QuitOnSignal, DeliversEachSignalOnTheUiThreadAndRestoresTheHandlers)
{
    // The handlers are compared with what was there before, not with the system default, as the
    // test process may have its own.
    const sighandler_t termBefore = currentHandler(SIGTERM);
    const sighandler_t intBefore = currentHandler(SIGINT);
    const sighandler_t hupBefore = currentHandler(SIGHUP);
    {
        // The inner block ends this object's life before the handlers are compared again below.
        QuitOnSignal quit;
        // Must stop the test here: with default handlers, the raise calls below would end the
        // whole process.
        ASSERT_TRUE(quit.active());
        QuitOnSignal second;  // one owner at a time: the first keeps the handlers
        EXPECT_FALSE(second.active());
        std::vector<int> got;
        QObject::connect(&quit, &QuitOnSignal::received,
                         [&](int number) { got.push_back(number); });
        ::raise(SIGTERM);
        ::raise(SIGINT);
        ::raise(SIGHUP);
        // raise returns only after the handler has run in this thread, so an empty list proves
        // that delivery waits for the event loop.
        EXPECT_TRUE(got.empty()) << "nothing runs inside the signal handler";
        QElapsedTimer clock;
        clock.start();
        // Gives up after five seconds; a lost signal then shows as a shorter list in the
        // comparison below instead of a hang.
        while (got.size() < 3 && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(got, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    }
    EXPECT_EQ(currentHandler(SIGTERM), termBefore);
    EXPECT_EQ(currentHandler(SIGINT), intBefore);
    EXPECT_EQ(currentHandler(SIGHUP), hupBefore);
}

TEST(DisplayLoss, KnowsTheWindowSystemsReportsThatTheDisplayIsGone)
{
    // An X error about a single window leaves the connection standing, so it is no loss.
    const struct {
        const char* message;
        bool loss;
    } cases[] = {
        {"The X11 connection broke (error 1). Did the X11 server die?", true},
        {"The Wayland connection broke. Did the Wayland compositor die?", true},
        {"The Wayland connection experienced a fatal error: Broken pipe", true},
        {"Lost connection to Wayland compositor.", true},
        {"QXcbConnection: XCB error: 3 (BadWindow)", false},
        {"the X11 connection broke", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayLoss::isLossReport(QString::fromLatin1(c.message)), c.loss) << c.message;
}
