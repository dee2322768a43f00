#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tunelarke::test
{

// What a run of tunelarke-tool gave: its exit code (-1 when it crashed or did not end within a
// minute), and what it printed.
struct ToolRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs `tunelarke-tool COMMAND ARGS...` (the tool the test was built with) to its end.
inline ToolRun runTool(const QString& command, const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral(TUNELARKE_TOOL), QStringList{command} + args);
    const bool ended = tool.waitForFinished(60000);
    if (!ended)
        tool.kill();
    return {ended && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

}  // namespace tunelarke::test
