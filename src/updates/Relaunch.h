#pragma once
// Starts the installed build after this process has ended, so the new copy never meets the old one
// (the application lets one copy run at a time). The waiting is done by a detached grandchild.
#include <string>
#include <sys/types.h>

namespace vt {

// Starts `program` (no arguments, standard streams on /dev/null, in a session of its own) once the
// process `waitFor` has ended, or after `maxWaitSeconds` if it has not. False when no helper could be
// made.
bool startAfterExit(const std::string& program, pid_t waitFor, int maxWaitSeconds = 30);

}  // namespace vt
