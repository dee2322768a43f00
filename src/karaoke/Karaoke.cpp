// Karaoke: the lyric reader (the lyric track of a KAR file into lines and timed syllables) and
// the player (the song's music on the sequencer and the play loop that raises each word as its
// time comes).
#include "Karaoke.h"

#include "LyricText.h"
#include "engine/FileAccess.h"
#include "engine/midi/MidiFile.h"
#include "engine/midi/Sequencer.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <initializer_list>

namespace tunelarke
{

namespace
{

int byteAt(const QByteArray& b, qsizetype i)
{
    return static_cast<unsigned char>(b[i]);
}

bool startsWithLineMark(const QByteArray& text)
{
    return !text.isEmpty() && (text[0] == '/' || text[0] == '\\');
}

// A text as the singer sees it: the NUL padding and other control bytes of some files left out.
QString shown(const QByteArray& bytes, bool utf8)
{
    QString text = LyricText::decode(bytes, utf8);
    text.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return text;
}

// The track that holds the lyric marker at byte `marker`: the one with a meta event whose bytes
// (from its FF on) hold it, else the one whose meta events come nearest before it; -1 for none.
int trackHolding(const MidiFile& midi, qsizetype marker)
{
    int best = -1;
    qint64 nearest = -1;
    const auto& tracks = midi.tracks();
    for (std::size_t t = 0; t < tracks.size(); ++t)
        for (const MidiEvent& e : tracks[t]) {
            if (!e.isMeta())
                continue;
            const qint64 start = qint64(e.offset) - 3;
            if (start <= marker && marker < qint64(e.offset) + e.length)
                return static_cast<int>(t);
            if (start <= marker && start > nearest) {
                nearest = start;
                best = static_cast<int>(t);
            }
        }
    return best;
}

}  // namespace

Karaoke::Karaoke(QObject* parent) : QObject(parent) {}

void Karaoke::clearLyrics()
{
    m_words.assign(1, LyricWord{});
    m_lines = QStringList{QString()};
}

void Karaoke::ReadSong(const QString& fileName)
{
    // Only a regular file of a song's size is read (a pipe would never end, a huge file would
    // fill the memory); anything else reads as nothing.
    QByteArray song;
    if (!readRegularFile(fileName, kMaxMidiFileBytes, &song, nullptr))
        song.clear();
    if (song.size() < 14)
        return;  // not even a header to take the division from

    // Time signature: the first FF 58 anywhere. A song without one is read as 4/4.
    int numerator = 4, denominator = 4;
    if (const qsizetype q = song.indexOf("\xFF\x58"); q >= 0) {
        if (q + 4 >= song.size())
            return;
        numerator = byteAt(song, q + 3);
        const int d = byteAt(song, q + 4);
        denominator = d >= 1 && d <= 10 ? 1 << d : d;
    }

    // Tempo and ticks: the first FF 51 anywhere, or 120 BPM when there is none.
    std::uint32_t tempo = TempoMap::kDefaultTempo;
    if (const qsizetype q = song.indexOf("\xFF\x51"); q >= 0) {
        if (q + 5 >= song.size())
            return;
        tempo = (std::uint32_t(byteAt(song, q + 3)) << 16)
                | (std::uint32_t(byteAt(song, q + 4)) << 8) | std::uint32_t(byteAt(song, q + 5));
    }
    const int division = (byteAt(song, 12) << 8) | byteAt(song, 13);
    if (division != 0)
        m_msPerTick = static_cast<double>(tempo) / (static_cast<double>(division) * 1000.0);
    m_quarterNote = QStringLiteral("%1/%2").arg(numerator).arg(denominator);

    // Word times follow the song's own tempo changes.
    const MidiFile midi = MidiFile::parse(std::vector<std::uint8_t>(song.begin(), song.end()));
    m_tempoMap = midi.ok() ? midi.tempoMap() : TempoMap(division, {{0, tempo}});

    // Lyric detection: a track named "W…" (Words) or a title line "@T".
    qsizetype marker = song.indexOf(QByteArray("\xFF\x03\x05\x57", 4));
    if (marker < 0)
        marker = song.indexOf("@T");
    if (marker < 0)
        return;
    m_isLyric = true;

    // The lyric window: the track that holds the marker, and 100 bytes more.
    // The lyric track's meta events, each at its tick: every event's delta counts, also those
    // of the notes and controllers many karaoke files keep in the words track.
    m_lyricEvents.clear();
    m_lyricEndTick = 0;
    if (const int track = midi.ok() ? trackHolding(midi, marker) : -1; track >= 0) {
        for (const MidiEvent& e : midi.tracks()[std::size_t(track)]) {
            m_lyricEndTick = e.tick;
            if (!e.isMeta())
                continue;
            const auto payload = midi.payload(e);
            m_lyricEvents.push_back({e.tick, e.type,
                                     QByteArray(reinterpret_cast<const char*>(payload.data()),
                                                qsizetype(payload.size()))});
        }
    }
    m_utf8 = true;
    for (const LyricEvent& e : m_lyricEvents)
        if (e.type == 0x01)
            m_utf8 = m_utf8 && LyricText::isUtf8(e.payload);

    ListWords();
    BuildLines();
}

void Karaoke::ListWords()
{
    if (!m_isLyric)
        return;
    m_titles = QStringList();
    int line = 0, wordStart = 0;
    double previousTime = 0.0;
    for (std::size_t i = 0; i < m_lyricEvents.size(); ++i) {
        const LyricEvent& e = m_lyricEvents[i];
        if (e.type == 0x2F)
            break;  // end of track
        QByteArray text;
        QByteArray payload = e.payload;  // what a text event advances the word start by
        if (e.type == 0x01) {
            if (payload.startsWith("@T")) {
                m_titles->append(LyricText::properCase(shown(payload.mid(2), m_utf8)));
            } else if (!payload.startsWith('@')) {
                text = payload;
            }
        }
        if (startsWithLineMark(text)) {
            wordStart = 0;
            text.remove(0, 1);
            payload.remove(0, 1);
            ++line;
        }
        // A word's time is where the next one comes: then the play loop moves on to it.
        const std::int64_t next =
            i + 1 < m_lyricEvents.size() ? m_lyricEvents[i + 1].tick : m_lyricEndTick;
        LyricWord entry;
        entry.Time = m_tempoMap.msAt(static_cast<double>(next));
        entry.Duration = entry.Time - previousTime;
        previousTime = entry.Time;
        entry.Text = shown(text, m_utf8);
        entry.Length = static_cast<int>(entry.Text.size());
        entry.WordStart = wordStart;
        entry.Line = line;
        m_words.push_back(entry);

        wordStart += e.type == 0x01 ? static_cast<int>(shown(payload, m_utf8).size())
                                    : static_cast<int>(payload.size());
    }
}

void Karaoke::BuildLines()
{
    if (!m_isLyric)
        return;
    m_lines = QStringList{QString()};
    QString whole;
    for (const LyricEvent& e : m_lyricEvents) {
        if (e.type != 0x01)
            continue;
        const QByteArray& bytes = e.payload;
        QString piece;
        if (startsWithLineMark(bytes)) {
            piece = QStringLiteral("\r\n") + shown(bytes.mid(1), m_utf8);
            m_lines.append(QString());
        } else if (bytes.startsWith('@')) {
            piece = QStringLiteral(" ");
        } else {
            piece = shown(bytes, m_utf8);
        }
        whole += piece;
        const QString rest = piece.startsWith(QStringLiteral("\r\n")) ? piece.mid(2) : piece;
        // Only blanks are trimmed to judge it; what is kept keeps its blanks.
        qsizetype first = 0, last = rest.size();
        while (first < last && rest[first] == QLatin1Char(' '))
            ++first;
        while (last > first && rest[last - 1] == QLatin1Char(' '))
            --last;
        if (first < last)
            m_lines.last() += rest;
    }
    m_textLyric = whole;
}

QString Karaoke::TextLyric()
{
    BuildLines();
    return m_textLyric;
}

// --- The player ---

namespace
{

// How long each pass of the play loop lets the rest of the program run: short enough that a word
// is raised within a few ms of its time, long enough that the loop costs next to nothing.
constexpr int kPassMs = 4;

struct ErrorMessage {
    const char* text;
    std::initializer_list<std::uint32_t> codes;
};

// The sequencer's error messages, in the order they are looked up.
const ErrorMessage kErrorMessages[] = {
    {"Constante errada", {290}},
    {"Erro de número inteiro", {270}},
    {"Tempo inválido.", {293}},
    {"Não foi possível carregar o driver de som.", {266}},
    {"Não é possível o uso de todos os dispositivos.", {279}},
    {"Erro na criação da janela.", {347}},
    {"Erro no driver do usuário.", {512}},
    {"Erro na especificação do dispositivo de som.", {310}},
    {"Device locked , please restart Tunelarke", {288}},
    {"Dispositivo de som não instalado.", {306}},
    {"O dispositivo de som não está respondendo.", {276}},
    {"O dispositivo de som está aberto por outro aplicativo.", {265}},
    {"Erro ao conectar ao dispositivo de som.", {311}},
    {"Dispositivo de som requerido.", {287}},
    {"Erro no driver do dispositivo de som.", {278}},
    {"Erro no driver interno do dispositivo de som.", {272}},
    {"Erro desconhecido.", {289, 295}},
    {"Extensão de arquivo desconhecido.", {281}},
    {"Extra carateres.", {305}},
    {"Arquivo não encontrado.", {275}},
    {"Erro de leitura no arquivo.", {348}},
    {"Arquivo ainda não gravado.", {286}},
    {"Erro de gravação no arquivo.", {349}},
    {"Nome do arquivo requerido.", {304}},
    {"Sinalizadores não compatíveis.", {284}},
    {"Erro ao acessar o CD.", {307}},
    {"Erro de hardware.", {262}},
    {"Erro ao abrir o arquivo.", {303}},
    {"Erro interno.", {277, 299, 294, 312, 346, 302, 300, 297, 282, 268, 271, 341,
                       308, 309, 298, 4,   9,   1,   12,  10,  5,   13,  6,   8}},
    {"Dispositivo de som inválido.", {257, 263, 292}},
    {"Arquivo inválido.", {296}},
    {"Erro de comando.", {267}},
    {"Parâmetro inválido.", {273}},
    {"Argumento inválido.", {269}},
    {"Erros mútiplos.", {280}},
    {"Dispositivo não compartilhado.", {291}},
    {"Erro ao ler o arquivo de som.", {301}},
    {"Sem memória", {264}},
    {"Divisão de tempo incompatível.", {336}},
    {"Este dispositivo não pode executar sons MIDI.", {343, 339, 338, 342}},
    {"Dispositivo em uso.", {337}},
    {"Erro no dispositivo de som", {340}},
    {"Comando não reconhecido.", {261, 259}},
    {"Função não suportada.", {274}},
    {"Erro no dispositivo de som.", {2}},
    {"Par6ametro inválido.", {11}},
    {"Sem memória.", {7}},
    {"Erro no dispositivo.", {3}},
};

constexpr std::uint32_t kNoDevice = Sequencer::InvalidDevice;

}  // namespace

Karaoke::Karaoke(Sequencer& sequencer, Dialogs& dialogs, QObject* parent)
    : QObject(parent), m_sequencer(&sequencer), m_dialogs(&dialogs)
{
    // After the application has been told to exit, a nested event loop returns at once: a play
    // loop still running must end rather than spin.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_quitting = true; });
}

Karaoke::~Karaoke() = default;

QString Karaoke::MciErrorText(std::uint32_t code)
{
    for (const ErrorMessage& m : kErrorMessages)
        if (std::find(m.codes.begin(), m.codes.end(), code) != m.codes.end())
            return QString::fromUtf8(m.text);
    return QStringLiteral("Erro desconhecido.");
}

QString Karaoke::formatTimeLength(std::uint32_t ms)
{
    const std::uint32_t minutes = ms / 60000;
    std::uint32_t seconds = ms / 1000;
    if (seconds > 59)
        seconds -= 60 * minutes;
    return QStringLiteral("00:%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

bool Karaoke::checked(std::uint32_t result)
{
    m_lastError = result;
    return result == 0;
}

void Karaoke::reportError()
{
    if (m_dialogs)
        m_dialogs->MsgBox(MciErrorText(m_lastError), QString(), MsgButtons::OK,
                          MsgIcon::Information);
}

bool Karaoke::OpenDevice(const QString& FileName)
{
    CloseDevice();
    clearLyrics();
    m_titles.reset();
    m_isLyric = false;
    ReadSong(FileName);
    QPointer<Karaoke> self(this);
    QCoreApplication::processEvents();
    if (!self)
        return false;

    std::uint32_t id = 0;
    if (!checked(m_sequencer ? m_sequencer->open(FileName, id) : kNoDevice)) {
        // The box names the song and why it cannot be played, after the sequencer's own words.
        QString text = QStringLiteral("\"%1\": %2")
                           .arg(QFileInfo(FileName).fileName(), MciErrorText(m_lastError));
        if (m_sequencer && !m_sequencer->openError().isEmpty())
            text += QChar('\r')
                    + QStringLiteral("Tunelarke cannot play it: %1.").arg(m_sequencer->openError());
        if (m_dialogs)
            m_dialogs->MsgBox(text, QString(), MsgButtons::OK, MsgIcon::Information);
        return false;
    }
    m_deviceId = id;
    if (!checked(m_sequencer->setTimeFormatMilliseconds(m_deviceId))) {
        reportError();
        return false;
    }
    std::uint32_t length = 0;
    if (!checked(m_sequencer->length(m_deviceId, length))) {
        reportError();
        return false;
    }
    m_musicLength = static_cast<int>(length);
    m_musicTimeLength = formatTimeLength(length);
    std::uint32_t tempo = 0;
    if (!checked(m_sequencer->tempo(m_deviceId, tempo))) {
        reportError();
        return false;
    }
    // Writing back the tempo that was read keeps the song's own speed; the reported value is
    // capped at 200, but the song is not slowed down to it.
    setVelocity(static_cast<int>(tempo));
    if (m_velocity > 200)
        m_velocity = 200;
    emit StatusChange(Sequencer::Open);
    return true;
}

void Karaoke::CloseDevice()
{
    // A closed device plays nothing: a Play waiting on the song returns.
    m_isPlaying = false;
    clearLyrics();
    m_wordIndex = 0;
    if (m_sequencer)
        m_sequencer->close(m_deviceId);
    emit StatusChange(Sequencer::Stopped);
}

void Karaoke::setVelocity(int bpm)
{
    m_velocity = static_cast<std::int16_t>(bpm);
    ApplyTempo();
}

void Karaoke::ApplyTempo()
{
    if (!checked(m_sequencer ? m_sequencer->setTempo(
                     m_deviceId, static_cast<std::uint32_t>(std::max(0, m_velocity)))
                             : kNoDevice))
        reportError();
}

bool Karaoke::waitPass()
{
    QPointer<Karaoke> self(this);
    QEventLoop loop;
    QTimer timer;
    bool timedOut = false;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timer.start(kPassMs);
    loop.exec();
    // Returning before the timer means the application was told to exit.
    return self && timedOut && !m_quitting;
}

void Karaoke::raiseWord()
{
    const LyricWord& e = m_words[static_cast<std::size_t>(m_wordIndex)];
    const auto line = [this](int i) {
        return i >= 0 && i < m_lines.size() ? m_lines[i] : QString();
    };
    emit Playing(e.Text, e.Length, e.WordStart, line(e.Line), line(e.Line - 1), line(e.Line + 1));
}

std::int64_t Karaoke::firstFrame() const
{
    return m_sequencer ? m_sequencer->firstFrame(m_deviceId) : -1;
}

void Karaoke::Play()
{
    const std::int64_t startFrame = startFrameFor(0);
    if (!checked(m_sequencer ? m_sequencer->play(m_deviceId, startFrame) : kNoDevice)) {
        emit statusText(QStringLiteral("Mci device error - Please restart Tunelarke."));
        return;
    }
    m_isPlaying = true;
    if (!m_isLyric || m_loopDepth > 0)
        return;

    QPointer<Karaoke> self(this);
    ++m_loopDepth;
    const auto leave = qScopeGuard([&] {
        if (self)
            --m_loopDepth;
    });
    while (m_isPlaying) {
        if (!waitPass())
            return;
        std::uint32_t answer = 0;
        if (m_sequencer->position(m_deviceId, answer) == 0)
            m_answer = static_cast<int>(answer);
        const int position = m_answer;
        if (m_wordIndex == 0)
            m_wordIndex = 1;
        QCoreApplication::processEvents();
        if (!self)
            return;
        const int last = static_cast<int>(m_words.size()) - 1;
        if (m_wordIndex + 1 <= last
            && position >= m_words[static_cast<std::size_t>(m_wordIndex)].Time) {
            ++m_wordIndex;
            raiseWord();
            if (!self)
                return;
        }
        emit TimePosition(position);
        if (!self)
            return;
        QCoreApplication::processEvents();
        if (!self)
            return;
        if (m_sequencer->mode(m_deviceId, answer) == 0)
            m_answer = static_cast<int>(answer);
        if (m_answer == Sequencer::Stopped)
            m_isPlaying = false;
        emit StatusChange(m_answer);
        if (!self)
            return;
    }
}

void Karaoke::Pause()
{
    if (!m_isPlaying)
        return;
    const bool ok = checked(m_sequencer ? m_sequencer->pause(m_deviceId) : kNoDevice);
    emit StatusChange(Sequencer::Paused);
    if (!ok)
        reportError();
}

void Karaoke::StopPlay()
{
    if (!checked(m_sequencer ? m_sequencer->stop(m_deviceId) : kNoDevice)) {
        reportError();
        return;
    }
    m_isPlaying = false;
    emit StatusChange(Sequencer::Stopped);
}

void Karaoke::SeekIni()
{
    if (m_sequencer)
        m_sequencer->seekToStart(m_deviceId);
    emit StatusChange(Sequencer::Seeking);
    m_wordIndex = 0;
}

void Karaoke::SeekEnd()
{
    if (m_sequencer)
        m_sequencer->seekToEnd(m_deviceId);
    emit StatusChange(Sequencer::Seeking);
    m_wordIndex = static_cast<int>(m_words.size()) - 1;
    Play();
}

void Karaoke::SetPosition(int nMilliseconds)
{
    if (!checked(m_sequencer ? m_sequencer->playFrom(
                     m_deviceId, static_cast<std::uint32_t>(std::max(0, nMilliseconds)))
                             : kNoDevice)) {
        reportError();
        return;
    }
    const int last = static_cast<int>(m_words.size()) - 1;
    for (int i = 1; i <= last - 1; ++i)
        if (m_words[static_cast<std::size_t>(i)].Time >= nMilliseconds - 100) {
            m_wordIndex = i;
            break;
        }
    Play();
}

void Karaoke::SetMusicVolume(int& level)
{
    level = std::clamp(level, 5000, 65535);
    if (m_sequencer)
        m_sequencer->setMidiOutVolume(static_cast<std::uint32_t>(level) * 65536u
                                      + static_cast<std::uint32_t>(level));
}

int Karaoke::GetMusicVolume() const
{
    return m_sequencer ? static_cast<int>(m_sequencer->midiOutVolume() & 0xFFFF) : 0;
}

void Karaoke::setKey(int semitones)
{
    if (m_sequencer)
        m_sequencer->setTranspose(semitones);
}

int Karaoke::key() const
{
    return m_sequencer ? m_sequencer->transpose() : 0;
}

}  // namespace tunelarke
