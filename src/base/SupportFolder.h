#pragma once
// The folder that holds everything Vantory keeps: $XDG_DATA_HOME/Vantory, by default
// ~/.local/share/Vantory. It holds the history, the control socket and the status-line records, so it
// is private to the user (0700). Also the user's runtime folder, where a program whose environment
// names no folder of ours (an agent's reduced one) still finds the running application.
#include <optional>
#include <string>
#include <vector>

namespace vt {

// The user's home folder: $HOME, else the password database.
std::string homeFolder();
// The absolute folder an environment variable names, else `fallback`; trailing slashes dropped. A
// relative value is ignored, as the XDG base directory rules say.
std::string folderFromEnv(const char* variable, const std::string& fallback);
// The session's data folders, most important first: $XDG_DATA_HOME (or ~/.local/share), then each absolute
// folder of $XDG_DATA_DIRS (or /usr/local/share and /usr/share). Never empty.
std::vector<std::string> dataFolders();
std::string supportFolderPath();
// The support folder of a process whose environment is `environment` ("NAME=value" entries), by the same
// rules; the password database gives the home folder when HOME is missing there.
std::string supportFolderPath(const std::vector<std::string>& environment);
// Creates the folder (and its parents) when missing and makes it 0700; it must also belong to us, since
// what we put in a folder another user owns (the history, a socket, a key) is theirs to read or replace.
// Absent when it does not or cannot be made private. Every file of the support folder goes through it.
std::optional<std::string> ensureSupportFolder();
// The same for any folder that must be ours alone.
std::optional<std::string> ensurePrivateFolder(const std::string& path);
// mkdir -p with `mode` for the folders it creates.
bool makeFolders(const std::string& path, unsigned mode = 0700);
// Why `path`, as it stands, can never be a folder of ours to keep files in ("it is a symbolic link", "it is
// not a folder", "it belongs to another user", "it is on a read-only file system"); absent when it is
// missing or can be made private and written.
std::optional<std::string> folderRefusal(const std::string& path);
// Whether `path` is a folder that only we may enter: a folder (not a link to one) of ours, closed to the
// group and to others.
bool isPrivateFolder(const std::string& path);
// The user's runtime folders that only the user may enter, in the order to look in them: $XDG_RUNTIME_DIR,
// then /run/user/<uid>, which a process finds without any environment. The same folder comes once.
std::vector<std::string> runtimeFolders();

}  // namespace vt
