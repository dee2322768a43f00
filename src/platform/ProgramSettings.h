// The program's fixed settings: the web addresses it names.
#pragma once

namespace tunelarke
{

// Where a singer whose computer plays no sound learns how to get it working.
inline constexpr const char* DownloadSiteAddress = "https://wiki.debian.org/PulseAudio";

}  // namespace tunelarke
