#pragma once
// Unpacks an update archive (tar, compressed with gzip, xz, bzip2 or zstd) into a fresh folder with
// libarchive. Only plain files, folders and links that stay inside that folder are written: an entry
// with an absolute path or a ".." part, a link that leads out of the folder (also through other links),
// a device or a pipe ends the unpacking with an error naming the entry. So does an archive that unpacks to
// more than its bound: a few megabytes of compressed zeros must not fill the disk.
#include <cstdint>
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
// the share of the archive read so far. The archive may unpack to at most `maxBytes`, counted as the tar
// stream's bytes after decompression (headers included) and as the sizes its entries declare, whichever
// is larger. Returns the error, or absent on success.
std::optional<std::string> unpackArchive(std::string_view archive, const std::string& folder,
                                         const std::function<void(double)>& progress = {},
                                         uint64_t maxBytes = uint64_t(1) << 30);

}  // namespace vt
