#pragma once
// One line per tick for a terminal: CPU, memory, pressure and load.
#include <string>

#include "records/Snapshot.h"

namespace vt {

// "CPU 23% (user 15%, system 8%) | Memory 5.12 GB of 23.5 GB, swap 0 KB | Pressure normal | Load 0.94 0.46 0.20"
std::string liveLine(const Snapshot& snapshot);

}  // namespace vt
