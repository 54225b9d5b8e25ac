#pragma once
// One GET of the update engine, with the limits every outside call of it has: https with the peer's
// certificate checked (plain http only to this machine, for tests), redirects only to such addresses,
// at most `maxBytes`, an idle limit and a deadline for the whole transfer.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace vt {

// https anywhere; plain http only to a loopback address written as a number.
bool updateUrlAllowed(const QUrl& url);

class UpdateFetch final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        uint64_t maxBytes = 0;
        std::chrono::milliseconds idle{30'000};
        std::chrono::milliseconds total{60'000};
    };
    // Each piece of the body as it arrives; an error text stops the transfer with that error.
    using OnData = std::function<std::optional<QString>(const QByteArray&)>;
    // Once, after the transfer ended: absent when the whole body arrived. Called from the event loop, never
    // from inside `UpdateFetch`'s own calls, so it may delete the fetch.
    using OnDone = std::function<void(std::optional<QString> error)>;

    UpdateFetch(QNetworkAccessManager& network, const QUrl& url, Limits limits, OnData onData, OnDone onDone);
    ~UpdateFetch() override;

private:
    void received();
    std::optional<QString> statusProblem() const;
    void finish(std::optional<QString> error);

    QPointer<QNetworkReply> reply_;
    QTimer deadline_;
    Limits limits_;
    uint64_t bytes_ = 0;
    OnData onData_;
    OnDone onDone_;
    bool finished_ = false;
};

}  // namespace vt
