/*
 * Runs three requests as coroutines with a common start: copy the client and providers, await an
 * access token, then call the client with it. regenerate and collect let errors through to the
 * caller, while preSummary turns standard exceptions into an empty optional. collect also reads an
 * event stream until a final answer, a failure or the end of the stream. Cancellation is checked
 * again after a provider is awaited, because it may have fired while the coroutine was suspended.
 */
#include "assistant/SummaryService.h"

#include "api/APIAssistantEventStream.h"
#include "api/APIError.h"
#include "api/APIPreSummary.h"
#include "api/APISummary.h"
#include "api/CorvelAPIClient.h"
#include "foundation/AppLogger.h"

#include <QJsonObject>

#include <utility>

namespace corvel {

namespace {

// Missing, empty and whitespace-only text all give nothing, and other text comes back trimmed, so
// a caller that holds a value knows it has something to show.
std::optional<QString> nonBlank(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

} // namespace

QCoro::Task<SummaryService::Regeneration> SummaryService::regenerate(QString noteID,
                                                                     std::optional<APIQualityTier> tier,
                                                                     CancellationToken cancellation) const {
    // Copied first: nothing of this value is touched after a suspension.
    const std::shared_ptr<const CorvelAPIClient> apiClient = client;
    const TokenProvider tokenOf = tokenProvider;
    const QualityTierProvider tierOf = qualityTierProvider;

    cancellation.throwIfCancelled();
    const QString accessToken = co_await tokenOf();
    cancellation.throwIfCancelled();
    // This starting value is overwritten in both branches. The provider is awaited only when the
    // caller named no tier, so an explicit tier costs no extra suspension.
    APIQualityTier resolvedTier = APIQualityTier::balanced;
    if (tier) {
        resolvedTier = *tier;
    } else {
        resolvedTier = co_await tierOf();
        cancellation.throwIfCancelled();
    }
    const APISummary summary =
        co_await apiClient->createSummary(noteID, resolvedTier, accessToken, cancellation);
    co_return Regeneration{summary.markdown, nonBlank(summary.title)};
}

QCoro::Task<std::optional<QString>> SummaryService::preSummary(QUuid clientID,
                                                               CancellationToken cancellation) const {
    const std::shared_ptr<const CorvelAPIClient> apiClient = client;
    const TokenProvider tokenOf = tokenProvider;

    // The token is fetched in a try of its own, so a failure here returns before the client is
    // called.
    QString accessToken;
    try {
        cancellation.throwIfCancelled();
        accessToken = co_await tokenOf();
        cancellation.throwIfCancelled();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    std::optional<QString> summary;
    try {
        summary = (co_await apiClient->preSummary(clientID, accessToken, cancellation)).summary;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    co_return nonBlank(summary);
}

QCoro::Task<QString> SummaryService::collect(QString noteID, QString question, QString context,
                                             APIAssistantRun::Kind kind, APIQualityTier tier,
                                             CancellationToken cancellation) const {
    // Copied first: nothing of this value is touched after a suspension.
    const std::shared_ptr<const CorvelAPIClient> apiClient = client;
    const TokenProvider tokenOf = tokenProvider;

    cancellation.throwIfCancelled();
    const QString accessToken = co_await tokenOf();
    cancellation.throwIfCancelled();

    QJsonObject body{{QStringLiteral("question"), question},
                     {QStringLiteral("kind"), APIAssistantRun::kindRawValue(kind)},
                     {QStringLiteral("context"), context},
                     {QStringLiteral("tier"), apiQualityTierRawValue(tier)}};
    // Declared before the registration whose callback refers to it, and so destroyed after that
    // registration. Swapping the two would leave the callback's reference outliving the pointer.
    std::unique_ptr<APIAssistantEventStream> answer =
        apiClient->streamNoteAssistant(noteID, std::move(body), accessToken);
    // Giving up closes the connection at once; the pending read then ends and the call throws.
    const CancellationToken::Registration dropAnswer = cancellation.onCancel([&answer] { answer.reset(); });
    // A null stream is reported as a cancellation here, before the loop would dereference it.
    if (!answer) {
        throw CancellationError();
    }

    QString buffer;
    for (;;) {
        std::optional<APIAssistantEvent> event;
        try {
            event = co_await answer->next();
        } catch (const APIError&) {
            // A read cut short by the cancel callback can surface as an APIError. Checking first
            // lets the caller see a cancellation instead of a connection error; without one, the
            // original error goes on unchanged.
            cancellation.throwIfCancelled();
            throw;
        }
        // Must come before the event is used or the loop goes round: once the callback has run,
        // answer is null and next can't be called on it.
        cancellation.throwIfCancelled();
        if (!event) {
            // Ends the loop, unlike the break in the delta case, which leaves only the switch and
            // goes on reading.
            break;
        }
        switch (event->kind()) {
        case APIAssistantEvent::Kind::delta:
            buffer += event->text().value_or(QString());
            break;
        case APIAssistantEvent::Kind::done: {
            // The final answer replaces the collected pieces rather than extending them: after the
            // pieces "Hel" and "lo", a done event with "Hello." gives "Hello."
            const QString finalAnswer = event->run()->answer;
            co_return finalAnswer;
        }
        case APIAssistantEvent::Kind::failed:
            throw *event->error();
        }
    }
    // Reached only when the stream ended without a done or failed event, so the collected pieces
    // are all there is to return.
    if (buffer.isEmpty()) {
        throw APIError::malformedResponse(QStringLiteral("The assistant returned nothing."));
    }
    AppLogger::network().notice(
        QStringLiteral("Assistant stream ended without a done frame; keeping partial answer"));
    co_return buffer;
}

} // namespace corvel
