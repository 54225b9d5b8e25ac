#pragma once
// The processes playing or recording sound right now, from the sound server (PulseAudio, or PipeWire
// through its PulseAudio interface): running (uncorked) playback streams are output, running capture
// streams are input.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/Stats.h"

namespace vt::AudioReader {

// How a process is named: its app's name and desktop entry, when it belongs to one.
struct AppName {
    std::string name;
    std::optional<std::string> bundlePath;
};
// Given a pid, the app it belongs to (absent when it is in none).
using AppLookup = std::function<std::optional<AppName>(int32_t pid)>;

// One stream as the server reports it, before names are looked up.
struct Stream {
    int32_t pid = 0;
    bool output = false;
};

// Queries the server (and refreshes the cached output device name). A missing server, or one that
// does not answer within `deadline`, gives an empty list.
std::vector<AudioUse> read(const AppLookup& lookup = {},
                           std::chrono::milliseconds deadline = std::chrono::milliseconds(500));

// The records for a list of running streams: one per process, with the flags of all its streams, named
// by its app (else the executable's file name, else "pid <n>"); of several processes with one name only
// the first is kept, as it stands.
std::vector<AudioUse> records(const std::vector<Stream>& streams, const AppLookup& lookup,
                              const std::function<std::string(int32_t pid)>& executable);

// The description of the default output device as of the last read (or the last `refreshOutputDevice`).
// Never blocks on the sound server.
std::optional<std::string> outputDevice();
// Asks the server for the default output device now and caches it.
void refreshOutputDevice(std::chrono::milliseconds deadline = std::chrono::milliseconds(500));

}  // namespace vt::AudioReader
