// The voice file tools: the take made louder, softer, reversed or as loud as it can be, and the
// take's waveform zoomed.
#pragma once

#include "TransportCommands.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace tunelarke
{

enum class CommandMoment;

class Dialogs;
class NCTWavPlayer;
class TakePlayer;

// The four tools that change the take file in place through the take's wave component NCT1, each
// followed by the take player loading the changed file, so that the next playback is the changed
// take; and the two zoom buttons of NCT1. Each tool stops what plays first, keeps the play button
// off while it works and says in a box how it went. A tool that fails says why, and afterwards the
// take file, NCT1 and the take player hold the same take. UI thread only.
class VoiceTools final : public QObject
{
    Q_OBJECT
  public:
    // The level changes in percent, and the full width of the progress strip.
    static constexpr int kRaisePercent = 250;
    static constexpr int kLowerPercent = 77;
    static constexpr int kNormalizePercent = 99;
    static constexpr double kLedFull = TransportCommands::kLedFull;
    // The title of the tools' boxes (one blank before and after).
    static const QString& title();
    // What a raise that stopped short of full scale adds to its box: how far it went.
    static QString raisedOnlyText(double appliedPercent);

    struct Parts {
        NCTWavPlayer& NCT1;
        TakePlayer& takePlayer;
        Dialogs& dialogs;
        std::function<QString()> takePath;
        TransportCommands transport;
    };
    struct Controls {
        QWidget* Command11;  // louder
        QWidget* Cmdamp;     // softer
        QWidget* Command3;   // reversed
        QWidget* norm;       // as loud as it can be
        QWidget* Command4;   // zoom in
        QWidget* Command5;   // zoom out
        QWidget* command9;   // the transport's play button
    };

    VoiceTools(Parts parts, Controls controls, QObject* parent = nullptr);

    // The tools, as their buttons run them.
    void Command11_Click();
    void Cmdamp_Click();
    void Command3_Click();
    void norm_Click();
    void Command4_Click();
    void Command5_Click();
    // NCT1 reports how far an operation has come: the progress strip follows, 4 pixels a percent.
    void NCT1_Progress(int percent);

  private:
    class Run;
    // A tool pressed while a take records does nothing (the recorder owns the take file) and
    // the tools stay off.
    bool refuseWhileRecording();
    // The window's commands as the command table has them at `moment`.
    void commands(CommandMoment moment);
    // The take player loses its take and loads the take file again.
    bool reloadTake();

    Parts m_p;
    Controls m_c;
};

}  // namespace tunelarke
