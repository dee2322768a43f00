// The input sources of a wave component, numbered from 0.
#pragma once

#include <QString>

namespace tunelarke
{

// The four source operations the input source list works through. UI thread only.
class InputSources
{
  public:
    virtual ~InputSources() = default;
    // The source the next two operations speak of.
    virtual int SourceIndex() const = 0;
    virtual void setSourceIndex(int index) = 0;
    // The last source's number; negative when there is none.
    virtual int LastSource() const = 0;
    virtual QString SourceName() const = 0;
    // Makes the source at SourceIndex the program's recording input.
    virtual void setSourceSelected(bool selected) = 0;
};

}  // namespace tunelarke
