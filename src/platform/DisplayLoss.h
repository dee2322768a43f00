// The display going away under the running program: the X server ended or the Wayland compositor
// died (a logout, a crash, a remote session dropped).
#pragma once

#include <QString>

#include <functional>

namespace tunelarke
{

// The window system's library says so in a message ("The X11 connection broke (error 1). Did the
// X11 server die?") and then ends the process at once, from inside the event loop: no quit path
// runs, and the program's static objects are destroyed while its sound threads still run. Watching
// for that message, the program completes its files first (the take, the song being saved), then
// ends itself with status 1 without destroying anything under those threads. UI thread.
class DisplayLoss
{
  public:
    // From now on, `keepFiles` runs once, on the UI thread, when the display is reported lost;
    // then the process ends. Messages pass on to the handler that was there before.
    static void watch(std::function<void()> keepFiles);
    // Whether `message` is the window system's report that the display is gone.
    static bool isLossReport(const QString& message);
};

}  // namespace tunelarke
