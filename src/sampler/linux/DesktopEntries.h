#pragma once
// The app facts of a desktop entry path (name, desktop-file ID, whether it is the system's own) for the
// app grouper and the audio reader, each entry file read once per path for the life of the process.
#include <string>

#include "sampler/AppEntry.h"

namespace vt::DesktopEntries {

// Any thread. A path that names no readable entry is named after its file.
AppEntry lookup(const std::string& path);

}  // namespace vt::DesktopEntries
