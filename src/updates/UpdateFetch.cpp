/*
 * Fetches one address, hands the body to onData_ piece by piece and reports the end through
 * onDone_, with an error or none. The constructor starts the request and connects its signals;
 * received passes data on, and statusProblem singles out replies with a status other than 200.
 * Every ending goes through finish, where finished_ lets only the first one count. Destroying the
 * object earlier cancels the transfer and the pending report.
 */
#include "updates/UpdateFetch.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace vt {

bool updateUrlAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == u"https") return true;
    if (url.scheme() != u"http") return false;
    QHostAddress address;
    return address.setAddress(url.host()) && address.isLoopback();
}

UpdateFetch::UpdateFetch(QNetworkAccessManager& network, const QUrl& url, Limits limits, OnData onData,
                         OnDone onDone)
    : limits_(limits), onData_(std::move(onData)), onDone_(std::move(onDone)) {
    if (!updateUrlAllowed(url)) {
        // onDone_ is queued, so it does not run inside the constructor, before the owner holds
        // this object.
        finish(QStringLiteral("The update address is not a secure (https) address: ") +
               url.toDisplayString());
        return;
    }
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    // Under this policy Qt follows a redirect only after redirectAllowed, which lets the handler
    // below apply updateUrlAllowed to each hop.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Bounds the time without progress; deadline_ bounds the whole fetch, which a slow trickle of
    // bytes could otherwise stretch.
    request.setTransferTimeout(int(limits_.idle.count()));
    reply_ = network.get(request);
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (updateUrlAllowed(target)) {
            emit reply->redirectAllowed();
            return;
        }
        finish(QStringLiteral("The update server redirected to an address that is not secure (https)."));
    });
    connect(reply, &QNetworkReply::readyRead, this, &UpdateFetch::received);
    connect(reply, &QNetworkReply::finished, this, [this] {
        if (finished_ || !reply_) return;
        // Bytes may still be unread when the reply ends. Taking them can itself finish the fetch,
        // hence the second check.
        received();
        if (finished_) return;
        // Asked before the reply's own error, so a 404 is reported by its status and not as an
        // unreachable server.
        if (std::optional<QString> refused = statusProblem()) {
            finish(std::move(refused));
            return;
        }
        if (reply_->error() != QNetworkReply::NoError) {
            finish(QStringLiteral("The update server could not be reached: ") + reply_->errorString());
            return;
        }
        finish(std::nullopt);
    });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { finish(QStringLiteral("The update server took too long to answer.")); });
    deadline_.start(limits_.total);
}

UpdateFetch::~UpdateFetch() {
    if (reply_) {
        // Disconnected first, because abort emits finished at once.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void UpdateFetch::received() {
    if (finished_ || !reply_) return;
    if (reply_->bytesAvailable() <= 0) return;
    if (statusProblem()) {
        // An error page: dropped, and reported when the reply ends (Qt has an error of its own for it
        // under way, which an abort now would report a second time).
        reply_->skip(reply_->bytesAvailable());
        return;
    }
    QByteArray data = reply_->read(reply_->bytesAvailable());
    bytes_ += uint64_t(data.size());
    // Checked before onData_, which therefore gets at most maxBytes in total; exactly maxBytes is
    // accepted.
    if (bytes_ > limits_.maxBytes) {
        finish(QStringLiteral("The update server sent more than expected."));
        return;
    }
    if (std::optional<QString> error = onData_(data)) finish(std::move(error));
}

std::optional<QString> UpdateFetch::statusProblem() const {
    // Anything but the body itself (an error page, a "not modified") is not what was asked for.
    QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer came, which the reply's own error covers.
    if (!status.isValid() || status.toInt() == 200) return std::nullopt;
    return QStringLiteral("The update server answered with status %1.").arg(status.toInt());
}

void UpdateFetch::finish(std::optional<QString> error) {
    if (finished_) return;
    // Set before abort, and the signals are cut too, so that aborting cannot report a second
    // ending.
    finished_ = true;
    deadline_.stop();
    if (reply_) {
        reply_->disconnect(this);
        if (!reply_->isFinished()) reply_->abort();
    }
    // Told from the event loop: the owner may delete this fetch from its callback.
    QMetaObject::invokeMethod(
        this, [this, error = std::move(error)] { onDone_(error); }, Qt::QueuedConnection);
}

}  // namespace vt
