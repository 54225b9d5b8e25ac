#include "app/StartMessages.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <mutex>
#include <string>

#include "base/Files.h"
#include "base/PlainText.h"
#include "control/LaunchReport.h"

namespace vt {
namespace {

// Qt calls the handler on whichever thread speaks, so what it shares is guarded.
std::mutex lock;
int* channel = nullptr;  // the report channel while a start is listened to
std::string cause;       // the last warning that named a cause
QtMessageHandler previous = nullptr;

// The first line of a message, as one line of plain text.
std::string firstLine(const QString& message) {
    const std::string text = message.toStdString();
    return std::string(trim(withoutControls(std::string_view(text).substr(0, text.find('\n')))));
}

// Qt's closing words on a platform plugin that did not start: the warning before them says why.
bool restatesFailure(std::string_view line) { return startsWith(line, "Could not load the Qt platform plugin"); }

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        std::lock_guard held(lock);
        if (channel && *channel >= 0) {
            if (type == QtWarningMsg || type == QtCriticalMsg) {
                std::string line = firstLine(message);
                if (!line.empty() && !restatesFailure(line)) cause = std::move(line);
            } else if (type == QtFatalMsg) {
                const std::string why = cause.empty() ? firstLine(message) : cause;
                launchReport::tell(*channel, why.empty() ? std::string(launchReport::ended) : launchReport::failed(why));
            }
        }
    }
    if (previous) previous(type, context, message);
    else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

StartMessages::StartMessages(int& reportChannel) {
    if (reportChannel < 0) return;
    std::lock_guard held(lock);
    channel = &reportChannel;
    cause.clear();
    previous = qInstallMessageHandler(handle);
}

StartMessages::~StartMessages() {
    std::lock_guard held(lock);
    if (!channel) return;
    qInstallMessageHandler(previous);
    channel = nullptr;
    previous = nullptr;
}

void StartMessages::tell(std::string_view line) {
    std::lock_guard held(lock);
    if (channel) launchReport::tell(*channel, line);
}

}  // namespace vt
