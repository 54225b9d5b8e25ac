#pragma once
// Vantory as Claude Code's status line. Claude Code runs a command of the user's choice to draw its
// status line and hands it the session's state (model, context use, cost, plan limits) as JSON on
// standard input. Connected, that command is `vantory --statusline`: it stores each input in a record
// file of its session that the application reads back, hands the input on to the command it replaced,
// and prints that command's output or a short summary of its own.
//
// The bridge has three jobs, a header each: this one edits Claude Code's settings (connect, disconnect,
// repair, the state they leave), StatusLineMode.h is the --statusline mode, and StatusRecords.h is the
// store of the record files. Stateless: everything lives in files. Claude Code's settings are changed
// only by connect(), disconnect() and repairPathIfNeeded(), each replacing the whole file atomically.
#include <optional>
#include <string>
#include <string_view>

#include "base/Clock.h"
#include "records/StatusLineState.h"

namespace vt::StatusLineBridge {

struct BridgeError {
    std::string message;
};

inline constexpr std::string_view kNotAnObjectMessage =
    "Claude Code's settings file isn't valid JSON, so Vantory left it alone.";

// <Claude Code's folder>/settings.json
std::string settingsPath();
// The entry Claude Code's settings held before connect() replaced it.
std::string previousPath();

// The running executable (what /proc/self/exe names), by its stable link when it runs from an install tree.
std::string runningExecutable();
// The command written into Claude Code's settings: the executable, quoted for the shell, and
// --statusline.
std::string command(const std::string& executable = runningExecutable());
// Whether a status-line command is ours: it asks for --statusline and names vantory (in any case).
bool isOurs(std::string_view command);

State state();
// Installs our entry, first backing up the settings file and saving a foreign entry. Absent on success.
std::optional<BridgeError> connect(const std::string& executable = runningExecutable(),
                                   Date now = std::chrono::system_clock::now());
// Puts the saved entry back, or removes ours when nothing was saved. Absent on success.
std::optional<BridgeError> disconnect();
// Points a connected entry at `executable` after the program has moved. Never fails.
void repairPathIfNeeded(const std::string& executable = runningExecutable());

}  // namespace vt::StatusLineBridge
