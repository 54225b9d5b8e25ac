/*
 * Writes a list of entries through libarchive into a gzip-compressed tar held in a string, and
 * supplies the small tree of a fake build as such a list. Paths, link targets and modes go in just
 * as given, without any check, since the tests need archives that an unpacker must refuse. The
 * results of the libarchive calls are not looked at.
 */
#include "TarBuilder.h"

#include <archive.h>
#include <archive_entry.h>

namespace vt::test {

std::string makeTarGz(const std::vector<TarEntry>& entries) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* data, const void* buffer, size_t size) -> la_ssize_t {
            // Returning the full size tells libarchive that the whole block was taken.
            static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), size);
            return la_ssize_t(size);
        },
        nullptr);
    for (const TarEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_perm(entry, e.mode);
        switch (e.kind) {
        case TarEntry::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size is part of the tar header, so it must be set before the header is written.
            archive_entry_set_size(entry, la_int64_t(e.content.size()));
            break;
        case TarEntry::Kind::folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case TarEntry::Kind::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.c_str());
            break;
        case TarEntry::Kind::hardlink:
            // In libarchive a hard link is an entry with a link target set, not a file type of its
            // own, and it carries no data here.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.content.c_str());
            break;
        case TarEntry::Kind::device:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, 0x0103);  // 1:3, /dev/null
            break;
        }
        archive_write_header(a, entry);
        if (e.kind == TarEntry::Kind::file) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing flushes the last compressed blocks into `out`, so it has to come before the return.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

std::vector<TarEntry> stubBuild(int build) {
    // Callers take the program's script as element 1, so the order of the first two entries
    // matters.
    return {
        {"bin", TarEntry::Kind::folder, "", 0755},
        {"bin/vantory", TarEntry::Kind::file,
         "#!/bin/sh\nprintf '%s' " + std::to_string(build) + " > \"$VANTORY_TEST_REPORT\"\n", 0755},
        {"lib/vantory", TarEntry::Kind::folder, "", 0755},
        {"lib/vantory/libvantory-app.so", TarEntry::Kind::file, "library of build " + std::to_string(build), 0644},
        {"lib/vantory/libvantory-app.so.1", TarEntry::Kind::symlink, "libvantory-app.so", 0777},
    };
}

}  // namespace vt::test
