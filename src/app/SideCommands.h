// The main window's side commands: the volume controls, help, the search pages, the music and
// auto-help switches, the reverb dialogs, the exit buttons and dragging the window.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollBar;
class QWidget;

namespace tunelarke
{

class ClickLabel;
class Dialogs;
class EffectSettings;
class Lamp;
class LoadedSong;
class ShapedButton;
class Shell;
class TakePlayer;

// The side buttons of the main window and what they start. Each action runs when its button is
// pressed (shaped buttons) or clicked (labels). UI thread only.
class SideCommands final : public QObject
{
    Q_OBJECT
  public:
    // The web pages: songs to sing (public-domain and freely licensed music with MIDI files), MIDI
    // songs, and the program's own page (its help until the program has a public address).
    static const QString& SongSearchPage1();
    static const QString& SongSearchPage2();
    // The help file the program's page opens, and the section it opens at.
    static const QString& HomePageSection();

    // One program that can show the sound server's volumes, and how to ask it for a device list.
    struct VolumeProgram {
        QString program;
        QStringList recording;  // arguments for the input devices
        QStringList playback;   // arguments for the output devices
        QString alsoNeeded;     // a second program that must be found too, or empty
    };
    // The candidates, in the order they are tried.
    static const std::vector<VolumeProgram>& volumePrograms();

    struct Parts {
        Shell& shell;
        Dialogs& dialogs;
        EffectSettings& effects;
        TakePlayer& takePlayer;
        // The loaded song, whose players the music switch turns up and down.
        LoadedSong& song;
        // The reverse tool of the voice tools, and the program's end from an exit button.
        std::function<void()> reverseVoice;
        std::function<void()> exitButton;
        // Asks the window system to move the window with the mouse; false when it cannot.
        std::function<bool()> startSystemMove;
    };
    struct Controls {
        ShapedButton* BSS2;
        ShapedButton* BSS3;
        ShapedButton* BSS4;
        ShapedButton* BSS5;
        ShapedButton* BSS6;
        ShapedButton* BSS8;
        ShapedButton* BSS10;
        ShapedButton* BSS11;
        ShapedButton* BSS12;
        ShapedButton* BSS13;
        ShapedButton* BSS14;
        ShapedButton* BSS15;
        ClickLabel* Label13;
        Lamp* Shape11;  // music
        Lamp* Shape12;  // auto help
        QCheckBox* Check1;
        QCheckBox* Chk2;
        QLineEdit* status;
        QWidget* background;
    };

    SideCommands(Parts parts, Controls controls, QObject* parent = nullptr);

    void BSS2_Click();
    void BSS3_Click();
    void BSS4_Click();
    void BSS5_Click();
    void BSS6_Click();
    void BSS8_Click();
    void BSS10_Click();
    void Label13_Click();
    void BSS12_Click();
    void BSS14_Click();
    void BSS15_Click();
    // The music switch's change: the loaded song's music follows Check1.
    void ApplyMusicSwitch();

    // Opens a help file of the program's help folder (help_eng.htm, Aide.htm) at a section, or
    // shows it in a window of its own when the desktop cannot; says where it looked when the file
    // is missing.
    void openHelp(const QString& fileName, const QString& section = QString());
    // The help folder the program looks in.
    static QString helpFolder();
    // Replaces how the window asks to be moved (tests: offscreen windows cannot move).
    void setStartSystemMove(std::function<bool()> start) { m_p.startSystemMove = std::move(start); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Starts the first volume program found; says on the status line when none is.
    void startVolumeControl(bool recording);
    // A switch button: flips its box and lights its lamp for the state now.
    void flip(QCheckBox* box, Lamp* lamp);

    Parts m_p;
    Controls m_c;
};

}  // namespace tunelarke
