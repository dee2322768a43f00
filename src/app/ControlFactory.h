// Makes the main window's controls from its control table.
#pragma once

#include <QString>
#include <QWidget>

namespace tunelarke
{

class StatusLine;
struct ControlEntry;

// Makes every control of the control table inside `window`: one maker per kind, each control
// named, placed in its parent, given its caption, tooltip, range and look, shown or hidden, and
// its hint registered with the status line. Controls the window made itself (kind Made) must
// exist, named, before the build; they are placed and described like the others. UI thread only.
class ControlFactory
{
  public:
    static void build(QWidget& window, StatusLine& status);

    // Finds a made control by name, of the type it was made as.
    template <typename T> static T* find(QWidget& window, const char* name)
    {
        return window.findChild<T*>(QString::fromLatin1(name));
    }

  private:
    static QWidget* make(const ControlEntry& entry, QWidget* parent);
    static void describe(QWidget& control, const ControlEntry& entry, StatusLine& status);
};

}  // namespace tunelarke
