/*
 * Sorts a link by its scheme and sends it to the caller's handler or to the desktop opener. `open`
 * ties the steps together: `routeOf` picks the route, and an external link passes through
 * `withoutAttachments` on its way out. `transcriptLinkHandler` builds a handler for the internal
 * side of `open`. No state is kept between calls.
 */
#include "ui/design/MarkdownLinkRouting.h"

#include "assistant/SummaryEvidenceLink.h"
#include "platform/ExternalURLOpener.h"

#include <QStringList>
#include <QUuid>

#include <utility>

namespace corvel::MarkdownLinkRouting {

bool isInternal(const QUrl& url) {
    return url.scheme().toLower() == QLatin1String("corvel");
}

Route routeOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("corvel")) {
        // The app's own links name actions too; text from a model may only lead into the transcript.
        return SummaryEvidenceLink::targetTime(url) ? Route::internal : Route::ignored;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto")) {
        return url.isValid() ? Route::external : Route::ignored;
    }
    return Route::ignored;
}

QUrl withoutAttachments(const QUrl& url) {
    if (url.scheme().toLower() != QLatin1String("mailto") || !url.hasQuery()) {
        return url;
    }
    QStringList kept;
    // Split while still encoded, so a `%26` inside a value is not taken for a separator. Only the
    // name is decoded, for the comparison; kept items go back in their encoded form.
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QStringView item : QStringView(query).split(QLatin1Char('&'))) {
        // An item without `=` is all name, so a bare `attach` is dropped like `attach=x`.
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
        if (!name.trimmed().startsWith(QLatin1String("attach"), Qt::CaseInsensitive)) {
            kept.append(item.toString());
        }
    }
    QUrl safe = url;
    if (kept.isEmpty()) {
        // A null query removes the question mark too.
        safe.setQuery(QString());
    } else {
        safe.setQuery(kept.join(QLatin1Char('&')));
    }
    return safe;
}

Route open(const QUrl& url, const InternalURLHandler& internal, ExternalURLOpener* opener) {
    const Route route = routeOf(url);
    if (route == Route::internal && internal) {
        static_cast<void>(internal(url));
    } else if (route == Route::external && opener != nullptr) {
        static_cast<void>(opener->open(withoutAttachments(url)));
    }
    // The route comes back even when no handler or opener was set, so `external` does not prove
    // that something opened.
    return route;
}

InternalURLHandler transcriptLinkHandler(std::function<QList<SpeakerTurn>()> speakerTurns,
                                         std::function<std::optional<double>()> duration,
                                         std::function<void(const SummaryEvidenceTarget&)> openTarget) {
    return [speakerTurns = std::move(speakerTurns), duration = std::move(duration),
            openTarget = std::move(openTarget)](const QUrl& url) {
        const std::optional<double> time =
            SummaryEvidenceLink::validatedTime(url, speakerTurns(), duration());
        if (!time) {
            return false;
        }
        // The new id makes two clicks on the same moment two different targets.
        openTarget(SummaryEvidenceTarget{QUuid::createUuid(), *time});
        return true;
    };
}

} // namespace corvel::MarkdownLinkRouting
