// The input the program records from.
#include "RecordingInput.h"

namespace tunelarke
{

void RecordingInput::setSourceName(const QString& source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit changed(m_source);
}

}  // namespace tunelarke
