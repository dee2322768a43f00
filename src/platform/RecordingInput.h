// The input the program records from, chosen for the whole program.
#pragma once

#include "engine/InputChoice.h"

#include <QObject>
#include <QString>

namespace tunelarke
{

// The input the program records from: one for the whole program, shared by the wave components
// and the voice recorder. It starts as the sound server's default input. Choosing another makes it
// the program's recording input only; the system's own default is left alone. UI thread only.
class RecordingInput final : public QObject, public InputChoice
{
    Q_OBJECT
  public:
    using QObject::QObject;

    // The server's name of the input; empty for the server's default input.
    QString sourceName() const override { return m_source; }
    void setSourceName(const QString& source);

  signals:
    void changed(const QString& source);

  private:
    QString m_source;
};

}  // namespace tunelarke
