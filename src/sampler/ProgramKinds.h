#pragma once
// Kinds of programs told apart by name, shared by the app grouper (who joins whose row) and the desktop
// index (which entries may claim a program). Script interpreters are ScriptLabel's.
#include <string_view>

namespace vt::ProgramKinds {

// Shells: what they start is the user's own doing and never joins them.
bool isShell(std::string_view name);
// The session's own starters, whose children are apps of their own.
bool isSessionLauncher(std::string_view name);
// Programs that run whatever command they are given ("sudo make", "nice -n 19 ffmpeg", "timeout 60 job"):
// what they run is the program to name, not they.
bool isCommandRunner(std::string_view name);
// Wine's loaders, which run a Windows program each ("wine64-preloader" with the program's Windows path
// as its first argument): the program is the process's, not the loader's.
bool isWineLoader(std::string_view name);
// Wine's server, which serves every Windows program of one prefix and belongs to none of them.
bool isWineServer(std::string_view name);

}  // namespace vt::ProgramKinds
