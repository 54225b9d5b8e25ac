#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the update tests, run on the test's own event loop: each path
// answers with a body, a redirect, or never (to run into deadlines).
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <functional>

namespace vt::test {

class LoopbackServer final : public QObject {
    Q_OBJECT

public:
    LoopbackServer();
    bool ok() const { return server_.isListening(); }
    QUrl url(const QString& path) const;

    void serve(const QString& path, const QByteArray& body) { bodies_[path] = body; }
    void redirect(const QString& path, const QUrl& to) { redirects_[path] = to; }
    void remove(const QString& path) {
        bodies_.remove(path);
        redirects_.remove(path);
        stalled_.remove(path);
    }
    // Reads the request and never answers.
    void stall(const QString& path) { stalled_.insert(path); }
    // Paths asked for, in order.
    const QStringList& requests() const { return requests_; }

private:
    void answer(class QTcpSocket* socket);

    QTcpServer server_;
    QMap<QString, QByteArray> bodies_;
    QMap<QString, QUrl> redirects_;
    QSet<QString> stalled_;
    QStringList requests_;
};

// Runs the event loop until `done` holds or `seconds` pass; returns `done()`.
bool spinUntil(const std::function<bool()>& done, double seconds = 10);

}  // namespace vt::test
