#pragma once
// A small disk of its own for a test whose files must become unwritable as a person meets it: a tmpfs
// mounted on a folder, which can be remounted read-only (with no file open for writing on it, as the
// kernel wants) or filled up. Only root may mount one; elsewhere `mounted()` is false and the folder is
// a plain one. Unmounted when the object goes.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace vt::test {

class ScratchDisk {
public:
    // Mounts a tmpfs of `size` (as mount(8) writes it) on `path`, made when missing.
    explicit ScratchDisk(std::string path, const std::string& size = "2m") : path_(std::move(path)) {
        ::mkdir(path_.c_str(), 0700);
        const std::string options = "size=" + size + ",mode=0700";
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~ScratchDisk() {
        unfill();
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }

    // False when the kernel refuses (a file is open for writing on it).
    bool setReadOnly(bool on) {
        return mounted_ && ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | (on ? MS_RDONLY : 0), nullptr) == 0;
    }
    // Makes `file` unwritable as a person meets it: as root this disk remounted read-only, otherwise the
    // file's write permission taken away (root writes whatever a file's mode says). False when neither
    // can be done.
    bool makeReadOnly(const std::string& file) {
        if (mounted_) return setReadOnly(true);
        return ::geteuid() != 0 && ::chmod(file.c_str(), 0400) == 0;
    }
    // Takes every free byte with a file of its own; unfill() gives them back.
    void fill() {
        const std::string filler = path_ + "/filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return;
        static const char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        ::close(fd);
    }
    void unfill() { ::unlink((path_ + "/filler").c_str()); }

private:
    std::string path_;
    bool mounted_ = false;
};

}  // namespace vt::test
