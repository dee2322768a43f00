// The input the program records from, as the engine asks for it.
#pragma once

#include <QString>

namespace tunelarke
{

// Which input of the sound server to record from; the desktop side decides and may change it
// between recordings. UI thread only.
class InputChoice
{
  public:
    // The server's name of the input; empty for the server's default input.
    virtual QString sourceName() const = 0;

  protected:
    ~InputChoice() = default;
};

}  // namespace tunelarke
