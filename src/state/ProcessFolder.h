#pragma once
// The folder that tells a running process apart from others of its name in the quit confirmation: for a
// script an interpreter runs, the script's folder; for any other program, the folder it works in. Read
// when asked, and only while the pid still names the process of the sample (the same start).
#include <optional>
#include <string>

#include "base/SysRoot.h"
#include "records/ProcessSample.h"

namespace vt {

// Absent when the process has another start now or an unknown one, or its folder cannot be read or is
// the root folder.
std::optional<std::string> processFolder(const ProcessSample& p, const SysRoot& root = SysRoot::real());

}  // namespace vt
