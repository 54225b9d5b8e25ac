#pragma once
// What a copy started for an agent hears from Qt while it starts. Qt ends a start it cannot make (a
// display that cannot be opened, a platform plugin that cannot load) with a fatal message and an abort,
// before the copy could tell its report channel anything, and the copy's standard error goes nowhere.
// So while the channel is open, a fatal message tells it why the start failed, in Qt's own words: the
// warning that came last before it, which names the cause (the display that could not be opened),
// else the fatal message itself.
#include <string_view>

namespace vt {

class StartMessages {
public:
    // Listens to Qt's messages for `channel` (control/LaunchReport.h's take()); nothing when it is -1.
    explicit StartMessages(int& channel);
    // Stops listening; Qt's messages go where they went before.
    ~StartMessages();
    StartMessages(const StartMessages&) = delete;
    StartMessages& operator=(const StartMessages&) = delete;

    // Tells the channel `line` (control/LaunchReport.h's tell()); a later fatal message finds it closed.
    void tell(std::string_view line);
};

}  // namespace vt
