#pragma once
// Unpacks an update archive (tar, compressed with gzip, xz, bzip2 or zstd) into a fresh folder with
// libarchive. Only plain files, folders and links that stay inside that folder are written: an entry
// with an absolute path or a ".." part, a link that leads out of the folder (also through other links),
// a device or a pipe ends the unpacking with an error naming the entry.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

// Why a path written in an archive is refused, or absent when it is a plain relative path.
std::optional<std::string> archivePathProblem(std::string_view path);
// Whether the link target `target`, for a link at the relative path `linkPath`, stays inside the folder
// when read by itself (an absolute target or one that climbs above the folder does not).
bool linkTargetStaysInside(std::string_view linkPath, std::string_view target);

// Unpacks `archive` (the archive's bytes) into the existing, empty folder `folder`. `progress` is told
// the share of the archive read so far. Returns the error, or absent on success.
std::optional<std::string> unpackArchive(std::string_view archive, const std::string& folder,
                                         const std::function<void(double)>& progress = {});

}  // namespace vt
