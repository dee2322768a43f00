// The input source list of the main window, Combo1.
#pragma once

#include <QObject>

class QComboBox;

namespace tunelarke
{

class InputSources;

// Fills the input source list from a wave component's sources and makes the chosen entry the
// program's recording input. UI thread only.
class SourceList final : public QObject
{
    Q_OBJECT
  public:
    SourceList(QComboBox& Combo1, InputSources& sources, QObject* parent = nullptr);

    // Lists every source; the last whose name holds "mic" (any case) is chosen, otherwise the one
    // in force stays chosen. No sources: the list stays empty with nothing chosen.
    void FillSourceList();
    // The list's click: the selected entry's source becomes the recording input.
    void Combo1_Click();

  private:
    QComboBox& m_combo;
    InputSources& m_sources;
};

}  // namespace tunelarke
