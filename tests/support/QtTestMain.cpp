// Entry point of every test binary: Qt runs offscreen, and the program's folder lives in a
// temporary home so that tests never touch the user's own files.
#include "AudioThreadGuard.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// A test that ends the program's way (the window's shutdown calls QCoreApplication::exit) leaves
// Qt's thread data saying "quit now": every later event loop, a dialog's or a wait's, would then
// return at once. Running the application loop once clears it, so each test starts with event
// loops that run.
class EventLoopsRunAgain final : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());

    tunelarke::test::installAudioThreadGuard();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EventLoopsRunAgain);
    return RUN_ALL_TESTS();
}
