// Karaoke: the lyric reader and the player of KAR songs.
#pragma once

#include "engine/ClockedMusic.h"
#include "engine/midi/TempoMap.h"

#include <QPointer>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tunelarke
{

class Dialogs;
class Sequencer;

// One entry of a karaoke song's word list: one per meta-event marker met in the lyric track.
struct LyricWord {
    double Time = 0.0;      // ms: when the song reaches it, the next entry becomes current
    double Duration = 0.0;  // ms: this entry's Time minus the previous entry's
    QString Text;           // the lyric without its line mark; empty for anything else
    int Length = 0;         // characters of Text
    int WordStart = 0;      // character position of the word within its line
    int Line = 0;           // index into LyricLines
};

// A karaoke song: its lyrics read out of the file, word by word with their times, line by line
// with their text, and its titles and time signature; and its music, played on the sequencer,
// with the words raised one by one as their time comes. UI thread only.
class Karaoke final : public QObject, public ClockedMusic
{
    Q_OBJECT
  public:
    // A reader only: the player's commands act on no device and fail as a closed device does.
    explicit Karaoke(QObject* parent = nullptr);
    // Plays on `sequencer`; errors are shown through `dialogs`.
    Karaoke(Sequencer& sequencer, Dialogs& dialogs, QObject* parent = nullptr);
    ~Karaoke() override;

    // --- The player ---
    // Reads the lyrics and opens the song on the sequencer. False when it cannot be played; the
    // user has then been shown why.
    bool OpenDevice(const QString& FileName);
    void CloseDevice();
    // Starts the music (at the frame named by startNextAt, else at once). For a song with lyrics
    // it returns only when the song has stopped (or StopPlay was called from an action handled
    // meanwhile), raising Playing for each word as its time comes; for a song without lyrics it
    // returns at once. Called from an action handled inside that wait, it restarts the music and
    // returns at once: the wait already running follows the song again, so restarting however
    // often never stacks one wait on another.
    void Play();
    // How many play waits run now: 0 or 1.
    int playLoopDepth() const { return m_loopDepth; }
    std::int64_t firstFrame() const override;
    void Pause();
    void StopPlay();
    void SeekIni();
    void SeekEnd();
    void SetPosition(int nMilliseconds);
    // Sets the music's level (kept within 5000 … 65535, the level set is handed back in `level`).
    void SetMusicVolume(int& level);
    int GetMusicVolume() const;
    // The music's key in semitones from its own (the drums keep theirs), from now on and for
    // the songs opened after.
    void setKey(int semitones);
    int key() const;
    int MusicLength() const { return m_musicLength; }
    void setMusicLength(int ms) { m_musicLength = ms; }
    QString MusicTimeLength() const { return m_musicTimeLength; }
    void setMusicTimeLength(const QString& text) { m_musicTimeLength = text; }
    int Velocity() const { return m_velocity; }
    // Assigning the tempo also sends it to the sequencer.
    void setVelocity(int bpm);
    std::uint32_t LastError() const { return m_lastError; }
    bool IsPlaying() const { return m_isPlaying; }
    int WordIndex() const { return m_wordIndex; }
    // The position the play loop read on its latest pass, in ms.
    int CurrentPosition() const { return m_answer; }

    // The message shown for a sequencer error code.
    static QString MciErrorText(std::uint32_t code);
    // "00:" + minutes + ":" + seconds, each at least two digits: 83 500 ms gives "00:01:23".
    static QString formatTimeLength(std::uint32_t ms);

    // Reads a song's lyrics: time signature, tempo and division, lyric detection, lyric window,
    // then ListWords and BuildLines. Reports nothing: a song whose lyrics cannot be read simply
    // has none (or those read up to the problem). Opening a song runs it; the inspection tool
    // calls it directly.
    void ReadSong(const QString& fileName);
    // The word list (with the titles) from the lyric window. Nothing when IsLyric is false.
    void ListWords();
    // The lines and the whole text from the lyric window. Nothing when IsLyric is false.
    void BuildLines();

    bool IsLyric() const { return m_isLyric; }
    QString QuarterNote() const { return m_quarterNote; }
    double MsPerTick() const { return m_msPerTick; }
    // The song's title lines, in file order; none until a lyric song has been read.
    const std::optional<QStringList>& Titles() const { return m_titles; }
    void setTitles(std::optional<QStringList> titles) { m_titles = std::move(titles); }
    // The whole lyric text, a carriage return and line feed where each line starts. Reading it
    // rebuilds the lines from the lyric window first.
    QString TextLyric();
    // Entry 0 is an empty placeholder; real entries start at 1.
    const std::vector<LyricWord>& LyricWords() const { return m_words; }
    // Line 0 holds lyric text met before the first line mark.
    const QStringList& LyricLines() const { return m_lines; }

  signals:
    // A word becomes current: the word, its length, its place in its line, its line, and the
    // lines before and after it (empty when there is none).
    void Playing(const QString& CurrentWord, int WordLen, int WordStart, const QString& CurrentText,
                 const QString& PreviousText, const QString& NextText);
    // Once per pass of the play loop: the song position in ms.
    void TimePosition(int CurrentTime);
    // The sequencer's mode: 525 stopped, 526 playing, 528 seeking, 529 paused, 530 open.
    void StatusChange(int status);
    // A text for the main window's status line.
    void statusText(const QString& text);

  private:
    void clearLyrics();
    void ApplyTempo();
    void reportError();
    void raiseWord();
    // Lets the program's other events run until a few ms have passed. False when Play must end
    // now: the object is being destroyed or the application is quitting.
    bool waitPass();
    // Sends a checked command: its result goes to LastError.
    bool checked(std::uint32_t result);

    Sequencer* m_sequencer = nullptr;
    Dialogs* m_dialogs = nullptr;
    std::uint32_t m_deviceId = 0;
    bool m_isPlaying = false;
    int m_wordIndex = 0;
    std::uint32_t m_lastError = 0;
    int m_musicLength = 0;
    QString m_musicTimeLength;
    int m_velocity = 0;
    int m_answer = 0;  // the position and mode requests share it
    bool m_quitting = false;
    int m_loopDepth = 0;

    bool m_isLyric = false;
    QString m_quarterNote;
    double m_msPerTick = 0.0;
    std::optional<QStringList> m_titles;
    QString m_textLyric;
    std::vector<LyricWord> m_words{LyricWord{}};
    QStringList m_lines{QString()};

    // A meta event of the lyric track: where it stands (every delta of the track counted, notes
    // and controllers too), its type and its text.
    struct LyricEvent {
        std::int64_t tick = 0;
        std::uint8_t type = 0;
        QByteArray payload;
    };
    std::vector<LyricEvent> m_lyricEvents;  // in track order, up to its end of track
    std::int64_t m_lyricEndTick = 0;        // the lyric track's last event
    bool m_utf8 = false;                    // the lyric track's texts are UTF-8 (else Windows-1252)
    TempoMap m_tempoMap;                    // the song's own, for word times
};

}  // namespace tunelarke
