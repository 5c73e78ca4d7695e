#include "notices/FeedSoftwareUpdater.h"

#include "foundation/AppLogger.h"
#include "notices/SignedUpdateFeed.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

#include <memory>
#include <utility>

namespace corvel {

FeedSoftwareUpdater::FeedSoftwareUpdater(QUrl feedURL, QByteArray publicKeyBase64,
                                         std::optional<AppVersion> currentVersion,
                                         SoftwareUpdaterDelegate& delegate,
                                         SoftwareUpdaterUserDriverDelegate& userDriver, URLOpener openURL,
                                         QObject* parent)
    : QObject(parent)
    , feedURL_(std::move(feedURL))
    , publicKeyBase64_(std::move(publicKeyBase64))
    , currentVersion_(std::move(currentVersion))
    , delegate_(delegate)
    , userDriver_(userDriver)
    , openURL_(std::move(openURL))
    , network_(new QNetworkAccessManager(this)) {
    automaticTimer_.setInterval(automaticCheckIntervalMs);
    connect(&automaticTimer_, &QTimer::timeout, this, [this] { runCheck(false); });
}

FeedSoftwareUpdater::~FeedSoftwareUpdater() = default;

std::function<std::unique_ptr<SoftwareUpdaterBackend>(SoftwareUpdaterDelegate&,
                                                      SoftwareUpdaterUserDriverDelegate&)>
FeedSoftwareUpdater::factory(QVariantMap infoDictionary, std::optional<AppVersion> currentVersion,
                             URLOpener openURL) {
    return [infoDictionary = std::move(infoDictionary), currentVersion = std::move(currentVersion),
            openURL = std::move(openURL)](
               SoftwareUpdaterDelegate& delegate,
               SoftwareUpdaterUserDriverDelegate& userDriver) -> std::unique_ptr<SoftwareUpdaterBackend> {
        const QVariant feed = infoDictionary.value(QStringLiteral("CorvelUpdateFeedURL"));
        const QVariant key = infoDictionary.value(QStringLiteral("CorvelUpdatePublicKey"));
        return std::make_unique<FeedSoftwareUpdater>(
            feed.typeId() == QMetaType::QString ? QUrl(feed.toString(), QUrl::StrictMode) : QUrl(),
            key.typeId() == QMetaType::QString ? key.toString().toLatin1() : QByteArray(), currentVersion,
            delegate, userDriver, openURL);
    };
}

void FeedSoftwareUpdater::start() {
    started_ = true;
    updateTimer();
}

void FeedSoftwareUpdater::setAutomaticallyChecksForUpdates(bool enabled) {
    automaticChecks_ = enabled;
    updateTimer();
}

void FeedSoftwareUpdater::updateTimer() {
    if (started_ && automaticChecks_) {
        if (!automaticTimer_.isActive()) {
            automaticTimer_.start();
        }
    } else {
        automaticTimer_.stop();
    }
}

void FeedSoftwareUpdater::checkForUpdates() {
    if (canCheckForUpdates()) {
        runCheck(true);
    }
}

QCoro::Task<std::optional<QByteArray>> FeedSoftwareUpdater::fetchFeed(QUrl url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network_->get(request));
    co_await reply.get();
    if (reply->error() != QNetworkReply::NoError) {
        AppLogger::lifecycle().error(
            LogLine(u"updater.feed_failed").field(u"code", static_cast<int>(reply->error())));
        co_return std::nullopt;
    }
    if (reply->bytesAvailable() > maximumFeedBytes) {
        AppLogger::lifecycle().error(QStringLiteral("updater.feed_rejected — feed too large"));
        co_return std::nullopt;
    }
    co_return reply->readAll();
}

QCoro::Task<> FeedSoftwareUpdater::runCheck(bool userInitiated) {
    if (checkInFlight_) {
        co_return;
    }
    if (const auto refusal = delegate_.mayPerformUpdateCheck()) {
        Q_UNUSED(refusal)
        AppLogger::lifecycle().info(QStringLiteral("updater.check_refused"));
        co_return;
    }
    // An overridden address is still held to https and to the signature.
    const QUrl url = delegate_.feedURL().value_or(feedURL_);
    if (url.scheme() != QLatin1String("https")) {
        AppLogger::lifecycle().error(QStringLiteral("updater.feed_rejected — feed address is not https"));
        co_return;
    }
    QPointer<FeedSoftwareUpdater> self(this);
    checkInFlight_ = true;
    const auto document = co_await fetchFeed(url);
    if (!self) {
        co_return;
    }
    checkInFlight_ = false;
    if (!document) {
        co_return;
    }
    const auto feed = SignedUpdateFeed::verify(*document, publicKeyBase64_);
    if (!feed) {
        AppLogger::lifecycle().error(QStringLiteral("updater.feed_rejected — signature or content invalid"));
        co_return;
    }
    if (!currentVersion_ || !(*currentVersion_ < feed->version)) {
        co_return;
    }
    if (!userInitiated && !userDriver_.standardUserDriverShouldHandleShowingScheduledUpdate()) {
        userDriver_.standardUserDriverWillHandleShowingUpdate(false, feed->version.raw());
        co_return;
    }
    userDriver_.standardUserDriverWillHandleShowingUpdate(true, feed->version.raw());
    if (openURL_) {
        openURL_(feed->downloadPageURL);
    }
    userDriver_.standardUserDriverDidReceiveUserAttention();
    userDriver_.standardUserDriverWillFinishUpdateSession();
}

} // namespace corvel
