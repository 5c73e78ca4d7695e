#pragma once

#include "notices/AppVersion.h"
#include "notices/SoftwareUpdaterBackend.h"
#include "notices/SoftwareUpdaterDelegate.h"
#include "notices/SoftwareUpdaterUserDriverDelegate.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace corvel {

// The application's own updater: reads the signed update feed over HTTPS,
// checks its Ed25519 signature against the configured key and announces a
// newer version. It never downloads or runs anything: installing opens the
// release's page in the browser.
class FeedSoftwareUpdater : public QObject, public SoftwareUpdaterBackend {
    Q_OBJECT

public:
    using URLOpener = std::function<void(const QUrl&)>;

    static constexpr int kAutomaticCheckIntervalMs = 24 * 60 * 60 * 1000;
    static constexpr qint64 kMaximumFeedBytes = 64 * 1024;
    // A feed host that accepts and never answers must not hold a check (and with it every later
    // automatic check) for the life of the process.
    static constexpr std::chrono::milliseconds kDefaultFetchTimeout{30'000};

    FeedSoftwareUpdater(QUrl feedURL, QByteArray publicKeyBase64, std::optional<AppVersion> currentVersion,
                        SoftwareUpdaterDelegate& delegate, SoftwareUpdaterUserDriverDelegate& userDriver,
                        URLOpener openURL, QObject* parent = nullptr);
    ~FeedSoftwareUpdater() override;

    // Makes the updater of this build from its information table ("CorvelUpdateFeedURL",
    // "CorvelUpdatePublicKey"); the application's policy decides whether it is ever started.
    static std::function<std::unique_ptr<SoftwareUpdaterBackend>(SoftwareUpdaterDelegate&,
                                                                 SoftwareUpdaterUserDriverDelegate&)>
    factory(QVariantMap infoDictionary, std::optional<AppVersion> currentVersion, URLOpener openURL);

    void start() override;
    bool isStarted() const override { return started_; }
    bool canCheckForUpdates() const override { return started_ && !checkInFlight_; }
    void checkForUpdates() override;
    bool automaticallyChecksForUpdates() const override { return automaticChecks_; }
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    bool automaticallyDownloadsUpdates() const override { return automaticDownloads_; }
    void setAutomaticallyDownloadsUpdates(bool enabled) override { automaticDownloads_ = enabled; }

    // The longest a feed fetch may take from request to last byte.
    void setFetchTimeout(std::chrono::milliseconds timeout) { fetchTimeout_ = timeout; }

private:
    QCoro::Task<> runCheck(bool userInitiated);
    // Holds the network manager itself, so a fetch ends normally when the updater goes first.
    static QCoro::Task<std::optional<QByteArray>> fetchFeed(std::shared_ptr<QNetworkAccessManager> network,
                                                            QUrl url, std::chrono::milliseconds timeout);
    void updateTimer();

    QUrl feedURL_;
    QByteArray publicKeyBase64_;
    std::optional<AppVersion> currentVersion_;
    SoftwareUpdaterDelegate& delegate_;
    SoftwareUpdaterUserDriverDelegate& userDriver_;
    URLOpener openURL_;
    std::shared_ptr<QNetworkAccessManager> network_;
    std::chrono::milliseconds fetchTimeout_ = kDefaultFetchTimeout;
    QTimer automaticTimer_;
    bool started_ = false;
    bool checkInFlight_ = false;
    bool automaticChecks_ = false;
    bool automaticDownloads_ = false;
};

} // namespace corvel
