/*
 * Answers HTTP requests on the thread that runs the test's event loop, so a reply goes out only
 * while that loop turns, which spinUntil sees to. A new connection is tied to answer(), which
 * gathers the request, records its path and picks the reply from the tables the test has filled.
 * Each connection gets at most one reply and is then closed.
 */
#include "LoopbackServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTcpSocket>

namespace vt::test {

LoopbackServer::LoopbackServer() {
    // Port 0 lets the system pick a free one, so url() has to ask the server for it.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so all are taken.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
}

QUrl LoopbackServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void LoopbackServer::answer(QTcpSocket* socket) {
    // A request may arrive in pieces; the socket itself keeps what came so far until the blank
    // line ends the headers.
    QByteArray request = socket->property("vt.request").toByteArray() + socket->readAll();
    socket->setProperty("vt.request", request);
    if (!request.contains("\r\n\r\n") || socket->property("vt.answered").toBool()) return;
    socket->setProperty("vt.answered", true);
    QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    QString path = line.size() >= 2 ? QString::fromLatin1(line[1]) : QString();
    requests_ << path;
    // The path is already recorded, and the socket stays open without a reply.
    if (stalled_.contains(path)) return;
    QByteArray head, body;
    // A redirect wins over a body served under the same path.
    if (redirects_.contains(path)) {
        head = "HTTP/1.1 302 Found\r\nLocation: " + redirects_[path].toEncoded() + "\r\n";
    } else if (bodies_.contains(path)) {
        head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
        body = bodies_[path];
    } else {
        head = "HTTP/1.1 404 Not Found\r\n";
        body = "not here";
    }
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

bool spinUntil(const std::function<bool()>& done, double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > qint64(seconds * 1000)) return false;
        QEventLoop slice;
        // The timer ends each slice after 20 ms, so `done` is asked again even when no event
        // arrives.
        QTimer::singleShot(20, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return true;
}

}  // namespace vt::test
