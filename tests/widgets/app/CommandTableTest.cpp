// The command table against the real window: every name it gives is a control of the window, and
// the commands it gives back after a stop stay off while a take records.
#include "voice/CommandTable.h"
#include "support/WindowRig.h"
#include "widgets/ShapedButton.h"

#include <gtest/gtest.h>

using namespace tunelarke;
using namespace tunelarke::test;

TEST(CommandTable, EveryNameInItIsAControlOfTheWindow)
{
    WindowRig rig;
    const QStringList names = commandTableNames();
    EXPECT_TRUE(names.contains(QStringLiteral("command9")));
    for (const QString& name : names)
        EXPECT_NE(rig.window.findChild<QWidget*>(name), nullptr) << name.toStdString();
}

TEST(CommandTable, AStopGivesTheToolsBackOnlyWhenNoTakeRecords)
{
    WindowRig rig;
    const char* tools[] = {"command6", "command7", "Command11", "Cmdamp", "Command3", "norm"};
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recording" : "not recording");
        applyCommands(&rig.window, CommandMoment::RecordingStarts);
        applyCommands(&rig.window, CommandMoment::PlaybackStopped, recording);
        for (const char* name : tools)
            EXPECT_EQ(commandEnabled(&rig.control<QWidget>(name)), !recording) << name;
        EXPECT_TRUE(commandEnabled(&rig.control<QWidget>("command8")))
            << "End stays while the take goes on";
    }
}
