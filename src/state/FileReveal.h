#pragma once
// Shows a file selected in the person's file manager, through the desktop's FileManager1 service on the
// session bus. Only a path travels, as a file URI in the call's arguments; nothing is run. The call does
// not wait for an answer, and the bus gives up on it after a deadline.
#include <QDBusConnection>
#include <string>

namespace vt {

// The file URI ShowItems takes for an absolute path (spaces and other bytes percent-encoded).
std::string fileUri(const std::string& path);

// Asks the file manager to show `path` selected. False when the path is not absolute or the bus is not
// connected; whether a file manager answers is not awaited.
bool revealInFileManager(const std::string& path, const QDBusConnection& bus = QDBusConnection::sessionBus(),
                         int timeoutMs = 5000);

}  // namespace vt
