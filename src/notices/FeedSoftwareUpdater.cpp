/*
 * Fetches the update feed, verifies it and reports a newer version through the user driver. The
 * timer and checkForUpdates both lead to runCheck, and both need start() first. runCheck asks the
 * delegate for permission and an address, fetches under a deadline and a size limit, then compares
 * versions. The in-flight mark keeps checks from overlapping. A user's check goes on to open the
 * download page, while for a scheduled one the user driver decides.
 */
#include "notices/FeedSoftwareUpdater.h"

#include "foundation/AppLogger.h"
#include "notices/SignedUpdateFeed.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>

#include <memory>
#include <utility>

namespace corvel {

namespace {

// Aborting completes a reply and so resumes its awaiting coroutine inside the reply's own signal:
// the reply is only ever deleted later. Its signals stay connected: the network manager's own
// connections carry the abort to the connection, which a disconnect() would leave open.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        reply->abort();
        reply->deleteLater();
    }
};

// Why the fetch was cut short from this side; none means that the reply ended by itself, with or
// without a network error.
enum class FetchStop { none, timedOut, tooLarge };

} // namespace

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
    , network_(std::make_shared<QNetworkAccessManager>()) {
    automaticTimer_.setInterval(kAutomaticCheckIntervalMs);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(&automaticTimer_, &QTimer::timeout, this, [this] { runCheck(false); });
}

FeedSoftwareUpdater::~FeedSoftwareUpdater() = default;

std::function<std::unique_ptr<SoftwareUpdaterBackend>(SoftwareUpdaterDelegate&,
                                                      SoftwareUpdaterUserDriverDelegate&)>
FeedSoftwareUpdater::factory(QVariantMap infoDictionary, std::optional<AppVersion> currentVersion,
                             URLOpener openURL) {
    // The returned function owns its copies and can be called again. The delegates are passed by
    // reference and must outlive the updater it makes.
    return [infoDictionary = std::move(infoDictionary), currentVersion = std::move(currentVersion),
            openURL = std::move(openURL)](
               SoftwareUpdaterDelegate& delegate,
               SoftwareUpdaterUserDriverDelegate& userDriver) -> std::unique_ptr<SoftwareUpdaterBackend> {
        const QVariant feed = infoDictionary.value(QStringLiteral("CorvelUpdateFeedURL"));
        const QVariant key = infoDictionary.value(QStringLiteral("CorvelUpdatePublicKey"));
        // A feed entry that is missing or not text becomes a URL without a scheme, which runCheck
        // turns down unless the delegate supplies another address.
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
        // Starting a running QTimer would restart its interval and push the next check back. The
        // first automatic check comes a full 24 hours after the timer starts, not at launch.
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

QCoro::Task<std::optional<QByteArray>>
FeedSoftwareUpdater::fetchFeed(std::shared_ptr<QNetworkAccessManager> network, QUrl url,
                               std::chrono::milliseconds timeout) {
    QNetworkRequest request(url);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(network->get(request));
    QNetworkReply* const raw = reply.get();
    auto stop = std::make_shared<FetchStop>(FetchStop::none);
    // The first reason wins. It is recorded before the abort because aborting finishes the reply
    // inside the call, and the resumed coroutine reads the reason straight away.
    const auto stopWith = [raw, stop](FetchStop reason) {
        if (*stop == FetchStop::none) {
            *stop = reason;
            raw->abort();
        }
    };
    // A declared or received length over the limit ends the fetch at once, not after the whole body.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, stopWith] {
        // A missing length header reads as 0 and passes; the count of received bytes then has to
        // catch a large body.
        if (raw->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaximumFeedBytes) {
            stopWith(FetchStop::tooLarge);
        }
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, stopWith] {
        // Nothing is read before the end, so the available bytes are the whole body so far. 65536
        // bytes still pass and 65537 stop the fetch.
        if (raw->bytesAvailable() > kMaximumFeedBytes) {
            stopWith(FetchStop::tooLarge);
        }
    });
    // Owned by the reply and deleted with it, so the timer cannot fire on a reply that is gone.
    auto* deadline = new QTimer(raw);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, raw, [stopWith] { stopWith(FetchStop::timedOut); });
    deadline->start(timeout);

    if (raw->isRunning()) {
        co_await raw;
    }
    // Looked at before the reply's error, because an abort also shows up there as a cancelled
    // operation and would hide the real reason.
    switch (*stop) {
    case FetchStop::timedOut:
        AppLogger::lifecycle().error(QStringLiteral("updater.feed_failed — no answer in time"));
        co_return std::nullopt;
    case FetchStop::tooLarge:
        AppLogger::lifecycle().error(QStringLiteral("updater.feed_rejected — feed too large"));
        co_return std::nullopt;
    case FetchStop::none:
        break;
    }
    if (raw->error() != QNetworkReply::NoError) {
        AppLogger::lifecycle().error(
            LogLine(u"updater.feed_failed").field(u"code", static_cast<int>(raw->error())));
        co_return std::nullopt;
    }
    // Checked once more on the finished body, so that no more than the limit is ever returned.
    if (raw->bytesAvailable() > kMaximumFeedBytes) {
        AppLogger::lifecycle().error(QStringLiteral("updater.feed_rejected — feed too large"));
        co_return std::nullopt;
    }
    co_return raw->readAll();
}

QCoro::Task<> FeedSoftwareUpdater::runCheck(bool userInitiated) {
    // The timer calls this directly, without going through canCheckForUpdates, so the guard is
    // needed here too.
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
    // The updater may be destroyed during the fetch, which is static and shares ownership of the
    // network manager. After the wait no member may be touched until this pointer has been tested.
    QPointer<FeedSoftwareUpdater> self(this);
    checkInFlight_ = true;
    // Every path through the fetch ends (its deadline sees to a silent host), so the mark is cleared.
    const std::optional<QByteArray> document = co_await fetchFeed(network_, url, fetchTimeout_);
    if (!self) {
        co_return;
    }
    // Cleared before the result is judged, so that none of the early returns below can block later
    // checks.
    checkInFlight_ = false;
    if (!document) {
        co_return;
    }
    // The signature comes first; no version or page address is taken from a document that fails
    // it.
    const auto feed = SignedUpdateFeed::verify(*document, publicKeyBase64_);
    if (!feed) {
        AppLogger::lifecycle().error(QStringLiteral("updater.feed_rejected — signature or content invalid"));
        co_return;
    }
    // An unknown running version announces nothing, and neither does an equal or older feed.
    // Running 2.9.0 with 2.10.0 in the feed goes on.
    if (!currentVersion_ || !(*currentVersion_ < feed->version)) {
        co_return;
    }
    // AppUpdaterUserDriverDelegate answers false here, so a scheduled find is only passed on for
    // the application to show, and no page opens.
    if (!userInitiated && !userDriver_.standardUserDriverShouldHandleShowingScheduledUpdate()) {
        userDriver_.standardUserDriverWillHandleShowingUpdate(false, feed->version.raw());
        co_return;
    }
    userDriver_.standardUserDriverWillHandleShowingUpdate(true, feed->version.raw());
    if (openURL_) {
        openURL_(feed->downloadPageURL);
    }
    // In AppUpdater both calls clear the stored version, so a reminder left by an earlier
    // scheduled check disappears once the user has been sent to the page.
    userDriver_.standardUserDriverDidReceiveUserAttention();
    userDriver_.standardUserDriverWillFinishUpdateSession();
}

} // namespace corvel
