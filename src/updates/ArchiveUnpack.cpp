/*
 * Copies entries one at a time from a libarchive reader over the bytes in memory to a libarchive
 * disk writer. Before anything of an entry is written, its path, type, link target and size are
 * checked, and its path is rewritten to an absolute one under the resolved folder. Two checks
 * cover links: a textual one per entry, then one over the finished tree, which sees chains that no
 * single entry shows. The first problem ends the work with a message and leaves what was already
 * written for the caller to remove.
 */
#include "updates/ArchiveUnpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/Files.h"

namespace vt {

namespace {

// The parts of a path, without empty and "." parts.
std::vector<std::string_view> parts(std::string_view path) {
    // A ".." part is kept for the caller to judge: "./a//../b" gives "a", "..", "b".
    std::vector<std::string_view> out;
    for (std::string_view part : split(path, '/'))
        if (!part.empty() && part != ".") out.push_back(part);
    return out;
}

// Frees the reader on each of the early returns in unpackArchive.
struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

std::string entryError(const std::string& what, std::string_view path) {
    return what + ": " + std::string(path);
}

// After unpacking: every link, followed through every other link, must end inside the folder. A chain of
// links that each look harmless can still lead out ("a -> b/.." with "b -> .."), and only the finished
// tree shows it.
std::optional<std::string> checkLinks(const std::string& folder) {
    namespace fs = std::filesystem;
    // The walk does not descend through links to folders, so it stays in the real tree and a loop
    // of links cannot make it endless.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_symlink(ec)) continue;
        std::string link = it->path().string();
        char resolved[PATH_MAX];
        // Relies on `folder` having no slash at its end: for "/u/in", the link "/u/in/lib/x" is
        // reported as "lib/x".
        std::string rel = link.substr(folder.size() + 1);
        // realpath follows the whole chain and fails when a target does not exist or the links
        // form a loop, so such links are refused too.
        if (!::realpath(link.c_str(), resolved)) return entryError("The update holds a link that leads nowhere", rel);
        std::string_view real = resolved;
        // The slash matters: "/u/in2/x" starts with "/u/in" but lies outside it. The comparison
        // holds only because the caller passes a folder that realpath has already resolved.
        if (real != folder && !startsWith(real, folder + "/"))
            return entryError("The update holds a link that leads outside it", rel);
    }
    // A walk that broke off has not seen every link, so it counts as a failure.
    if (ec) return "The unpacked update could not be checked: " + ec.message();
    return std::nullopt;
}

}  // namespace

// Parts are compared whole, so "a..b" passes, while "a/../b" is refused even though it would end
// inside.
std::optional<std::string> archivePathProblem(std::string_view path) {
    if (path.empty()) return "an empty path";
    if (path.front() == '/') return "an absolute path";
    for (std::string_view part : split(path, '/'))
        if (part == "..") return "a path that climbs out with \"..\"";
    return std::nullopt;
}

// Works on the text alone and looks at no file. For the link "lib/x", the target "../bin/y" goes
// from [lib] to [] to [bin, y] and is accepted; "../../y" meets its second ".." with nothing left
// to climb and is refused.
bool linkTargetStaysInside(std::string_view linkPath, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    // The link's own folder, then each part of the target from there.
    std::vector<std::string_view> at = parts(linkPath);
    // A relative target is read from the folder that holds the link, so the link's own name goes.
    if (!at.empty()) at.pop_back();
    for (std::string_view part : parts(target)) {
        if (part != "..") {
            at.push_back(part);
        } else if (at.empty()) {
            return false;
        } else {
            at.pop_back();
        }
    }
    return true;
}

// Runs in a fixed order: resolve the folder, open both handles, copy the entries, close the
// writer, check the links. A caller that gets an error must remove the folder, which may be partly
// filled.
std::optional<std::string> unpackArchive(std::string_view bytes, const std::string& folderIn,
                                         const std::function<void(double)>& progress, uint64_t maxBytes) {
    // libarchive refuses to write through any link on the way, so the folder is named without one.
    char resolved[PATH_MAX];
    if (!::realpath(folderIn.c_str(), resolved)) return "The update folder is missing: " + folderIn;
    const std::string folder = resolved;

    std::unique_ptr<archive, ReaderDeleter> in(archive_read_new());
    std::unique_ptr<archive, WriterDeleter> out(archive_write_disk_new());
    if (!in || !out) return std::string("The update could not be unpacked: out of memory");
    // Only tar and these compressions are enabled, so another format, such as zip, ends in an
    // error.
    archive_read_support_format_tar(in.get());
    archive_read_support_filter_gzip(in.get());
    archive_read_support_filter_xz(in.get());
    archive_read_support_filter_bzip2(in.get());
    archive_read_support_filter_zstd(in.get());
    // Permissions come from the archive (masked below), never owners, ACLs or attributes. Each entry is
    // written under its absolute place in `folder` (so libarchive's own absolute-path guard cannot be on;
    // the paths are checked here first); libarchive still refuses ".." and writing through links.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    // The reader works straight on the caller's bytes without a copy, so they must stay in place
    // until it is freed.
    if (archive_read_open_memory(in.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return std::string("The update is not an archive: ") + archive_error_string(in.get());

    archive_entry* entry = nullptr;
    int entries = 0;
    uint64_t declared = 0;  // the sizes of the entries so far
    // Filter 0 is the tar stream itself, after decompression.
    auto tooLarge = [&] { return uint64_t(std::max<la_int64_t>(0, archive_filter_bytes(in.get(), 0))) > maxBytes; };
    // The shift by 20 turns bytes into MB: the default bound of 1 << 30 reads as 1024 MB.
    const std::string tooLargeError =
        "The update unpacks to more than " + std::to_string(maxBytes >> 20) + " MB, more than an update can be.";
    for (;;) {
        int status = archive_read_next_header(in.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // A warning leaves the entry usable, so only worse results end the unpacking.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return std::string("The update archive is damaged: ") + archive_error_string(in.get());
        const la_int64_t entrySize = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        // A negative size counts as zero; cast as it is, it would become a huge unsigned number.
        declared += uint64_t(std::max<la_int64_t>(0, entrySize));
        // Both counts are needed: a sparse file can declare far more than the stream holds, and
        // headers add to the stream without adding to the declared sizes.
        if (declared > maxBytes || tooLarge()) return tooLargeError;
        const char* rawPath = archive_entry_pathname(entry);
        // An entry without a path becomes an empty one, which archivePathProblem refuses.
        std::string path = rawPath ? rawPath : "";
        if (std::optional<std::string> problem = archivePathProblem(path))
            return entryError("The update holds " + *problem, path);
        std::vector<std::string_view> pathParts = parts(path);
        if (pathParts.empty()) continue;  // the archive's own top folder, "./"
        std::string relative;
        // Joins the parts again in plain form: "./bin//app" becomes "bin/app".
        for (std::string_view p : pathParts) relative += (relative.empty() ? "" : "/") + std::string(p);

        mode_t type = archive_entry_filetype(entry);
        const char* hardlink = archive_entry_hardlink(entry);
        // A hard link names another entry by its path from the top of the archive, not from the
        // link's folder, so it gets the path check and not the symlink check.
        if (hardlink) {
            if (std::optional<std::string> problem = archivePathProblem(hardlink))
                return entryError("The update holds a link with " + *problem, path);
            // The target needs the same prefix as the path, or it would be looked up from the
            // process's working folder.
            archive_entry_set_hardlink(entry, (folder + "/" + hardlink).c_str());
        } else if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !linkTargetStaysInside(relative, target))
                return entryError("The update holds a link that leads outside it", path);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return entryError("The update holds a special file", path);
        }
        // Nothing set-id, nothing others may write.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        archive_entry_set_pathname(entry, (folder + "/" + relative).c_str());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return entryError(std::string("The update could not be unpacked (") + archive_error_string(out.get()) + ")",
                              path);
        if (archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            // Each block carries its own offset, so holes in sparse files are kept.
            while ((status = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
                // The end of the block is tested as well, since an offset can jump far ahead with
                // few bytes in the stream.
                if (tooLarge() || uint64_t(offset) + size > maxBytes) return tooLargeError;
                if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
                    return entryError(std::string("The update could not be written (") +
                                          archive_error_string(out.get()) + ")",
                                      path);
            }
            // The end of the entry's data is the one normal way out of the loop.
            if (status != ARCHIVE_EOF)
                return std::string("The update archive is damaged: ") + archive_error_string(in.get());
        }
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return entryError(std::string("The update could not be written (") + archive_error_string(out.get()) + ")",
                              path);
        // Told at every 64th entry. Filter -1 counts the compressed bytes consumed, so 3 MB read
        // of a 12 MB archive gives 0.25.
        if (progress && (++entries % 64) == 0 && !bytes.empty())
            progress(double(archive_filter_bytes(in.get(), -1)) / double(bytes.size()));
    }
    // Closing applies the folder permissions and times that libarchive holds back until the end,
    // so it comes before the link check.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return std::string("The update could not be written: ") + archive_error_string(out.get());
    if (std::optional<std::string> problem = checkLinks(folder)) return problem;
    if (progress) progress(1.0);
    return std::nullopt;
}

}  // namespace vt
