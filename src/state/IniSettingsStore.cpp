#include "state/IniSettingsStore.h"

#include <QSettings>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/SupportFolder.h"

namespace vt {
namespace {

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string IniSettingsStore::defaultPath() {
    return configHome() + "/Vantory/Vantory.conf";
}

IniSettingsStore::IniSettingsStore(std::string path) : path_(std::move(path)) {
    if (std::string folder = folderOf(path_); !folder.empty()) makeFolders(folder, 0700);
    // Made before QSettings ever writes it, so it is never readable by others, not even for a moment.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    // Checked like every file others may have put in place, before Qt opens and reads it.
    struct stat st{};
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
    settings_ = std::make_unique<QSettings>(QString::fromStdString(path_), QSettings::IniFormat);
    keepPrivate();
}

IniSettingsStore::~IniSettingsStore() = default;

std::optional<std::string> IniSettingsStore::value(std::string_view key) const {
    if (!settings_) return memory_.value(key);
    QVariant v = settings_->value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    // We only ever write texts; a list or anything else came from a hand edit and counts as absent.
    if (!v.isValid() || v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString().toStdString();
}

void IniSettingsStore::setValue(std::string_view key, std::string_view text) {
    if (!settings_) return memory_.setValue(key, text);
    settings_->setValue(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
                        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    settings_->sync();
    keepPrivate();
}

void IniSettingsStore::keepPrivate() const {
    struct stat st{};
    if (::stat(path_.c_str(), &st) == 0 && (st.st_mode & 0777) != 0600) ::chmod(path_.c_str(), 0600);
}

}  // namespace vt
