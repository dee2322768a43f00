// The interface of every effect, and the record of settings each one keeps.
#pragma once

#include "DenormalGuard.h"
#include "Mailbox.h"
#include "SoundResult.h"

#include <QString>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <tuple>

// The effects' inner loops are built twice, for any x86-64 processor and for those with AVX2 and
// FMA, and the program picks the right one when it starts.
// Not under ThreadSanitizer, whose instrumented resolvers would run before it is set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TUNELARKE_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define TUNELARKE_VECTOR_CLONES
#endif

namespace tunelarke
{

// One field of an effect's parameter record: its name (lower case, as the command line spells
// it), its range and its default.
struct EffectField {
    const char* name;
    double min;
    double max;
    double defaultValue;
};

// An effect in a sound buffer's chain: the object that GetObjectInPath hands out, and the sound
// processing behind it. Parameters are set on the UI thread; prepare() allocates; reset() and
// process() are real-time: no allocation, no locks.
class SoundEffect
{
  public:
    virtual ~SoundEffect() = default;

    // The effect class text ("GUID_DSFX_STANDARD_ECHO") and the interface text that reaches it.
    // Any thread.
    virtual QString classText() const = 0;
    virtual QString interfaceText() const = 0;

    // For all of its parameters at once by field index, as the command-line tool sets them. UI
    // thread.
    virtual std::size_t fieldCount() const = 0;
    virtual const EffectField& field(std::size_t index) const = 0;
    virtual double fieldValue(std::size_t index) const = 0;
    // Sets one field, keeping the others; the same checks as SetAllParameters. UI thread.
    virtual int setFieldValue(std::size_t index, double value) = 0;

    // Sample rate, channels (1 or 2) and the largest block process() will be given. UI thread,
    // while nothing plays it.
    virtual void prepare(double sampleRate, int channels, std::size_t maxFrames) = 0;
    // Forgets the sound it holds (delay lines, tails). Audio thread (real-time).
    virtual void reset() = 0;
    // Processes interleaved frames in place. Audio thread (real-time).
    virtual void process(float* frames, std::size_t count) = 0;
    // Frames by which the effect holds its whole sound back (a look-ahead), at 44100 Hz: what a
    // player starts that much earlier to keep the sound in its place. UI thread.
    virtual std::int64_t signalDelayFrames() const { return 0; }
};

// A record's fields by number, through its kMembers (pointers to its members, in the order of its
// kFields). Whole-number fields take whole numbers only: a fraction becomes a value no range
// admits, so that the record is refused.
namespace record_fields
{
inline double read(float v)
{
    return v;
}
inline double read(std::int32_t v)
{
    return v;
}
inline void write(float& field, double v)
{
    field = static_cast<float>(v);
}
inline void write(std::int32_t& field, double v)
{
    field = v == std::floor(v) && std::abs(v) < 1e9 ? static_cast<std::int32_t>(v)
                                                    : std::numeric_limits<std::int32_t>::min();
}
}  // namespace record_fields

template <typename Record> double recordField(const Record& record, std::size_t index)
{
    double out = 0.0;
    std::size_t i = 0;
    std::apply(
        [&](auto... member) {
            ((i++ == index ? (out = record_fields::read(record.*member)) : 0.0), ...);
        },
        Record::kMembers);
    return out;
}

template <typename Record> void setRecordField(Record& record, std::size_t index, double value)
{
    std::size_t i = 0;
    std::apply(
        [&](auto... member) {
            ((i++ == index ? (record_fields::write(record.*member, value), 0) : 0), ...);
        },
        Record::kMembers);
}

// The parameter handling that every effect shares: a record of Fields, checked as a whole and
// stored on the caller's thread, and handed to the processing through a mailbox, which picks it
// up at its next block. A record with any field out of range is refused, and the previous one
// stays.
template <typename Record> class EffectWithRecord : public SoundEffect
{
  public:
    int SetAllParameters(const Record& record)
    {
        if (!acceptable(record))
            return kSoundInvalidParam;
        m_record = record;
        m_mailbox.post(record);
        return kSoundOk;
    }
    int GetAllParameters(Record* record) const
    {
        if (!record)
            return kSoundInvalidParam;
        *record = m_record;
        return kSoundOk;
    }

    std::size_t fieldCount() const override { return Record::kFields.size(); }
    const EffectField& field(std::size_t index) const override { return Record::kFields.at(index); }
    double fieldValue(std::size_t index) const override { return recordField(m_record, index); }
    int setFieldValue(std::size_t index, double value) override
    {
        if (index >= Record::kFields.size())
            return kSoundInvalidParam;
        Record r = m_record;
        setRecordField(r, index, value);
        return SetAllParameters(r);
    }

    void prepare(double sampleRate, int channels, std::size_t maxFrames) override
    {
        m_sampleRate = sampleRate;
        prepareSound(sampleRate, channels, maxFrames);
        applyRecord(m_record, true);
    }
    void process(float* frames, std::size_t count) override  // real-time
    {
        const DenormalGuard guard;
        Record fresh;
        // Before any sound has gone through, a new record applies at once; after, it glides.
        if (m_mailbox.take(fresh))
            applyRecord(fresh, m_silent);
        m_silent = false;
        processSound(frames, count);
    }
    void reset() override  // real-time
    {
        m_silent = true;
        resetSound();
    }

  protected:
    // Whether a record may be used: every field in its range, and what the effect adds.
    virtual bool acceptable(const Record& record) const
    {
        // Compared as the record holds them (floats), so that the limits themselves pass.
        for (std::size_t i = 0; i < Record::kFields.size(); ++i) {
            const auto v = static_cast<float>(recordField(record, i));
            if (!(v >= static_cast<float>(Record::kFields[i].min)
                  && v <= static_cast<float>(Record::kFields[i].max)))
                return false;
        }
        return true;
    }
    virtual void prepareSound(double sampleRate, int channels, std::size_t maxFrames) = 0;
    virtual void resetSound() = 0;  // real-time
    // Takes a new record; `atOnce` skips the smoothing (before the first sound). // real-time
    virtual void applyRecord(const Record& record, bool atOnce) = 0;
    virtual void processSound(float* frames, std::size_t count) = 0;  // real-time

    double sampleRate() const { return m_sampleRate; }

  private:
    Record m_record{};  // UI thread
    Mailbox<Record> m_mailbox;
    double m_sampleRate = 44100.0;
    bool m_silent = true;  // audio thread: nothing processed since the last reset
};

// Creates the effect of the given class text, or null for a class this program does not have.
std::unique_ptr<SoundEffect> createSoundEffect(const QString& classText);
// A kind of effect a chain can hold, by its short name: its class text and the code it adds to
// the signature of a chain that holds it.
struct EffectKind {
    const char* name;  // lower case
    const char* classText;
    std::int32_t code;
};
// The kind of a short name ("echo", "WavesReverb", case aside), or null for a name this program
// does not know. Any thread.
const EffectKind* findEffectKind(const QString& name);
// The class text of an effect's short name ("echo", "wavesreverb", case aside), or an empty
// text for a name this program does not know.
QString effectClassForName(const QString& name);

}  // namespace tunelarke
