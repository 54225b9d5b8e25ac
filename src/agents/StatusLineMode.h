#pragma once
// The --statusline mode: one short-lived process per redraw of Claude Code's status line (see
// StatusLineBridge.h). It stores the input as its session's record, runs the command it replaced with the
// same input, and prints that command's output or a summary of its own. It must stay cheap (no display,
// no settings, nothing of the UI) and always ends with status 0, whatever it was given and whatever the
// chained command does.
#include <string>
#include <string_view>

#include "base/Clock.h"
#include "base/Json.h"

namespace vt::StatusLineBridge {

// Reads standard input to its end, stores the record, prints the chained command's output or the
// summary. Returns the exit status, always 0.
int run();
// What the mode prints for `input` (the raw bytes Claude Code sent), after storing its record.
std::string respond(std::string_view input, Date now = std::chrono::system_clock::now());
// "<model> · context N% · session N% · week N%", each part only when its value is there.
std::string summary(const Json& input);

}  // namespace vt::StatusLineBridge
