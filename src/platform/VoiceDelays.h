// The voice delays measured for each speaker and microphone, kept in the settings file.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace tunelarke
{

// The delay, in frames at 44100 Hz, that the sound of one output takes to come back through one
// input beyond what the sound server accounts for, as measured: kept per pair of server names in
// the program's settings file. A missing or broken file, or a value out of reason, means no delay
// kept. UI thread.
class VoiceDelays
{
  public:
    // A delay beyond these is no measurement of a room (−0.5 s … 2 s).
    static constexpr std::int64_t kLeastFrames = -22050;
    static constexpr std::int64_t kMostFrames = 88200;

    explicit VoiceDelays(QString path);

    // The delay kept for this output and input, if any.
    std::optional<std::int64_t> find(const QString& output, const QString& input) const;
    // Keeps `frames` for the pair, replacing what was kept for it. False when the settings file
    // cannot be written (or the value is out of reason).
    bool keep(const QString& output, const QString& input, std::int64_t frames);

    QString path() const { return m_path; }

  private:
    QString m_path;
};

}  // namespace tunelarke
