// The SoundFont the synthesisers play, loaded once in the background.
#include "SoundFontBank.h"

#include <QFileInfo>

#include <fluidsynth.h>

namespace tunelarke
{

namespace
{

// The stand-in SoundFont that each synthesiser gets: it asks the shared one for everything and
// frees only itself.
const char* standInName(fluid_sfont_t* sfont)
{
    return fluid_sfont_get_name(static_cast<fluid_sfont_t*>(fluid_sfont_get_data(sfont)));
}
fluid_preset_t* standInPreset(fluid_sfont_t* sfont, int bank, int program)
{
    return fluid_sfont_get_preset(static_cast<fluid_sfont_t*>(fluid_sfont_get_data(sfont)), bank,
                                  program);
}
void standInIterationStart(fluid_sfont_t* sfont)
{
    fluid_sfont_iteration_start(static_cast<fluid_sfont_t*>(fluid_sfont_get_data(sfont)));
}
fluid_preset_t* standInIterationNext(fluid_sfont_t* sfont)
{
    return fluid_sfont_iteration_next(static_cast<fluid_sfont_t*>(fluid_sfont_get_data(sfont)));
}
int standInFree(fluid_sfont_t* sfont)
{
    delete_fluid_sfont(sfont);
    return 0;
}

}  // namespace

SoundFontBank::SoundFontBank(const QString& path) : m_path(path.isEmpty() ? defaultPath() : path)
{
    // Started in the body because m_loader is declared before the lock and the state that load()
    // uses; in the initialiser list the thread could run before they exist.
    m_loader = std::thread([this] { load(); });
}

SoundFontBank::~SoundFontBank()
{
    // load() writes m_owner and m_settings without the lock, so they may be read only once the
    // thread has ended.
    if (m_loader.joinable())
        m_loader.join();
    // This also frees the shared SoundFont. The synth goes before the settings it was created
    // with.
    if (m_owner)
        delete_fluid_synth(m_owner);
    if (m_settings)
        delete_fluid_settings(m_settings);
}

QString SoundFontBank::defaultPath()
{
    for (const char* candidate :
         {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"})
        if (QFileInfo::exists(QString::fromLatin1(candidate)))
            return QString::fromLatin1(candidate);
    return {};
}

void SoundFontBank::load()
{
    QString error;
    if (m_path.isEmpty()) {
        error = QStringLiteral(
            "no General MIDI SoundFont is installed (Debian package timgm6mb-soundfont)");
    } else if (!QFileInfo(m_path).isReadable()) {
        error = QStringLiteral("the SoundFont %1 cannot be read").arg(m_path);
    } else {
        m_settings = new_fluid_settings();
        fluid_settings_setint(m_settings, "synth.dynamic-sample-loading", 0);
        m_owner = newSynth(m_settings);
        const int id = m_owner ? fluid_synth_sfload(m_owner, m_path.toLocal8Bit().constData(), 0)
                               : FLUID_FAILED;
        m_sfont = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(m_owner, id);
        if (!m_sfont)
            error = QStringLiteral("the SoundFont %1 could not be loaded").arg(m_path);
    }
    std::lock_guard lock(m_lock);
    m_error = error;
    m_state = error.isEmpty() ? State::Loaded : State::Failed;
    m_done.notify_all();
}

bool SoundFontBank::waitReady()
{
    std::unique_lock lock(m_lock);
    // The condition is checked before sleeping too, so a call after the load returns at once.
    m_done.wait(lock, [this] { return m_state.load() != State::Loading; });
    return m_state.load() == State::Loaded;
}

QString SoundFontBank::error()
{
    std::lock_guard lock(m_lock);
    return m_error;
}

fluid_synth_t* SoundFontBank::newSynth(fluid_settings_t* settings)
{
    // The library sets itself up (its tables and the default modulators every synthesiser copies)
    // inside the first new_fluid_synth, but a second thread arriving meanwhile does not wait for
    // that: its synthesiser comes out without the default modulators, deaf to the volume and
    // expression controllers. So the first one is made here, once, while every other caller waits.
    static std::once_flag setUp;
    std::call_once(setUp, [] {
        if (fluid_settings_t* settings = new_fluid_settings()) {
            if (fluid_synth_t* first = new_fluid_synth(settings))
                delete_fluid_synth(first);
            delete_fluid_settings(settings);
        }
    });
    return new_fluid_synth(settings);
}

bool SoundFontBank::attachTo(fluid_synth_t* synth)
{
    if (!synth || !waitReady())
        return false;
    fluid_sfont_t* standIn = new_fluid_sfont(standInName, standInPreset, standInIterationStart,
                                             standInIterationNext, standInFree);
    if (!standIn)
        return false;
    fluid_sfont_set_data(standIn, m_sfont);
    // The synthesiser owns the stand-in from here on and frees it when it is deleted.
    if (fluid_synth_add_sfont(synth, standIn) == FLUID_FAILED) {
        delete_fluid_sfont(standIn);
        return false;
    }
    return true;
}

}  // namespace tunelarke
