/*
 * Turns an assistant request into a coroutine that feeds events to the stream handed back to the
 * caller. stream copies what the request needs and starts run, which pushes queued, picks the
 * endpoint, awaits the access token, pushes connecting, awaits the tier and then relays the answer
 * piece by piece. An answer ends the feed with completed and finish, a failure with fail, and each
 * await is followed by a cancellation check before its result is used. Client errors go through
 * mapped before they reach the feed.
 */
#include "assistant/MiddlewareNuvraService.h"

#include "api/APIErrorCode.h"
#include "api/CorvelAPIClient.h"
#include "foundation/AppLogger.h"
#include "foundation/CancellationToken.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

#include <QJsonObject>
#include <QStringList>

#include <utility>

namespace corvel {

namespace {

// The defaults may be gone by the time an error is made, since requests hold them weakly; English
// is the fallback for a null pointer.
QString localized(const QString& key, const UserDefaults* defaults) {
    if (defaults != nullptr) {
        return LocalizationSupport::localizedString(key, *defaults);
    }
    return LocalizationSupport::localizedString(key, AppLanguage::English);
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Everything that is not a question counts as a reusable prompt. The same word goes into the
// request body and the log.
QString kindText(const NuvraRequestKind& kind) {
    return kind.kind() == NuvraRequestKind::Case::question ? QStringLiteral("question")
                                                           : QStringLiteral("reusable_prompt");
}

void logLine(const QString& line) {
    AppLogger::network().notice(line);
}

} // namespace

// What one run needs, copied so that it does not depend on the service. It is shared as const and
// kept alive by the coroutine's own pointer.
struct MiddlewareNuvraService::Request {
    NuvraRequest request;
    std::shared_ptr<const CorvelAPIClient> client;
    TokenProvider tokenProvider;
    QualityTierProvider qualityTierProvider;
    QPointer<const UserDefaults> defaults;
};

MiddlewareNuvraService::MiddlewareNuvraService(std::shared_ptr<const CorvelAPIClient> client,
                                               TokenProvider tokenProvider,
                                               QualityTierProvider qualityTierProvider,
                                               const UserDefaults* defaults)
    : client_(std::move(client))
    , tokenProvider_(std::move(tokenProvider))
    , qualityTierProvider_(std::move(qualityTierProvider))
    , defaults_(defaults) {
    if (!qualityTierProvider_) {
        // Captures nothing, so the coroutine it starts cannot be left with a dangling capture; the
        // budget is a copy in its frame.
        qualityTierProvider_ = [](NuvraResponseBudget budget) -> QCoro::Task<APIQualityTier> {
            co_return defaultTier(budget);
        };
    }
}

MiddlewareNuvraService::MiddlewareNuvraService(std::shared_ptr<const CorvelAPIClient> client,
                                               TokenProvider tokenProvider, const UserDefaults* defaults)
    : MiddlewareNuvraService(std::move(client), std::move(tokenProvider), QualityTierProvider(), defaults) {}

APIQualityTier MiddlewareNuvraService::defaultTier(NuvraResponseBudget budget) {
    switch (budget) {
    case NuvraResponseBudget::brief:
    case NuvraResponseBudget::concise:
        return APIQualityTier::faster;
    case NuvraResponseBudget::standard:
        return APIQualityTier::balanced;
    case NuvraResponseBudget::extended:
        return APIQualityTier::thorough;
    }
    // Reached only for a value outside the enumeration.
    return APIQualityTier::balanced;
}

std::unique_ptr<NuvraEventStream> MiddlewareNuvraService::stream(const NuvraRequest& request) const {
    auto stream = std::make_unique<NuvraEventStream>();
    // Terminating the stream cancels the token that run watches. The callback keeps its own copy
    // of the source because this local one ends with the method.
    const CancellationSource source;
    stream->setOnTermination([source] { source.cancel(); });
    auto copy = std::make_shared<const Request>(
        Request{request, client_, tokenProvider_, qualityTierProvider_, defaults_});
    // A QCoro task starts at once, so run goes on to its first suspension before stream returns
    // and the queued event is pushed by then. Dropping the returned task does not stop the
    // coroutine.
    run(std::move(copy), stream->feed(), source.token());
    return stream;
}

QCoro::Task<void> MiddlewareNuvraService::run(std::shared_ptr<const Request> request,
                                              NuvraEventStream::Feed feed, CancellationToken cancellation) {
    const NuvraRequest& nuvra = request->request;
    bool live = false;
    // Declared before dropAnswer because locals are destroyed in reverse order and the cancel
    // callback refers to this pointer. Both sit outside the try so that the handlers can drop the
    // registration.
    std::unique_ptr<APIAssistantEventStream> answer;
    CancellationToken::Registration dropAnswer;
    try {
        feed.push(NuvraStreamEvent::queued());
        // A server note ID wins even when a client ID is present. With the client ID alone the
        // request is live; with neither it fails here, before a token is asked for.
        if (!nuvra.serverNoteID) {
            if (!nuvra.clientID) {
                throw NuvraServiceError::localProvider(
                    localized(nuvra.awaitsServerNote ? QStringLiteral("nuvra_meeting_not_finalized")
                                                     : QStringLiteral("nuvra_note_not_on_server"),
                              request->defaults.data()));
            }
            live = true;
        }

        // The provider is called on the copy inside the request, so whatever it captured outlives
        // the suspension.
        const QString accessToken = co_await request->tokenProvider();
        if (cancellation.isCancelled()) {
            co_return;
        }
        feed.push(NuvraStreamEvent::connecting());
        const APIQualityTier tier = co_await request->qualityTierProvider(nuvra.responseBudget);
        if (cancellation.isCancelled()) {
            co_return;
        }

        QJsonObject body{{QStringLiteral("question"), nuvra.kind.text()},
                         {QStringLiteral("kind"), kindText(nuvra.kind)},
                         {QStringLiteral("context"), nuvra.context.transcript},
                         {QStringLiteral("tier"), apiQualityTierRawValue(tier)}};
        if (live) {
            body.insert(QStringLiteral("client_id"),
                        text::uuidText(*nuvra.clientID, text::LetterCase::Lower));
            // Both calls take over the body, which is why the client ID has to be inserted before
            // them.
            answer = request->client->streamPreAssistant(std::move(body), accessToken);
        } else {
            answer = request->client->streamNoteAssistant(*nuvra.serverNoteID, std::move(body), accessToken);
        }
        // Giving up the request closes its connection at once; the pending read then ends normally.
        dropAnswer = cancellation.onCancel([&answer] { answer.reset(); });
        // A cancellation may already have emptied the pointer, and the loop below would
        // dereference it.
        if (!answer) {
            co_return;
        }

        QString accumulated;
        for (;;) {
            const std::optional<APIAssistantEvent> event = co_await answer->next();
            // Checked before the event, because a cancellation has reset the answer and its read
            // then ends like a normal end of stream. Without this check, partial text would be
            // reported as a completed answer.
            if (cancellation.isCancelled()) {
                co_return;
            }
            if (!event) {
                break;
            }
            switch (event->kind()) {
            case APIAssistantEvent::Kind::delta: {
                // A delta without text counts as an empty piece and is still pushed.
                const QString piece = event->text().value_or(QString());
                accumulated += piece;
                feed.push(NuvraStreamEvent::delta(piece));
                break;
            }
            case APIAssistantEvent::Kind::done:
                // Unregistered before the feed is touched, so a cancellation set off by the calls
                // below no longer resets the answer.
                dropAnswer.reset();
                // The completed event carries the run's own answer, not the pieces added up so
                // far.
                feed.push(NuvraStreamEvent::completed(event->run()->answer));
                feed.finish();
                co_return;
            case APIAssistantEvent::Kind::failed:
                // Already a NuvraServiceError, so it skips the APIError handler and reaches the
                // feed unchanged through the last one.
                throw mapped(*event->error(), live, request->defaults.data());
            }
        }

        // The connection ended without done. Pieces "Hel" and "lo" complete as "Hello"; with no
        // text at all the request fails as an invalid response.
        if (!accumulated.isEmpty()) {
            logLine(QStringLiteral("Assistant stream ended without a done frame; keeping partial answer"));
            dropAnswer.reset();
            feed.push(NuvraStreamEvent::completed(accumulated));
            feed.finish();
            co_return;
        }
        logLine(QStringLiteral("nuvra.empty_stream live=") + boolText(live) + QStringLiteral(" kind=") +
                kindText(nuvra.kind));
        throw NuvraServiceError::invalidResponse();
    } catch (const CancellationError&) {
        dropAnswer.reset();
        // A cancellation thrown by an awaited call ends the feed without an error.
        feed.finish();
    } catch (const APIError& error) {
        dropAnswer.reset();
        // A client error that arrives after a cancellation is neither logged nor reported.
        if (!cancellation.isCancelled()) {
            logLine(QStringLiteral("nuvra.failed live=") + boolText(live) + QLatin1Char(' ') +
                    diagnosis(error));
            feed.fail(std::make_exception_ptr(mapped(error, live, request->defaults.data())));
        }
    } catch (...) {
        dropAnswer.reset();
        if (!cancellation.isCancelled()) {
            feed.fail(std::current_exception());
        }
    }
}

// Reduces client errors to the few the assistant tells apart. Only the api kind is looked at by
// code, and that kind must carry one, as it is read without a check.
NuvraServiceError MiddlewareNuvraService::mapped(const APIError& error, bool live,
                                                 const UserDefaults* defaults) {
    switch (error.kind()) {
    case APIError::Kind::api:
        switch (*error.code()) {
        case APIErrorCode::unauthorized:
        case APIErrorCode::verificationRequired:
        case APIErrorCode::deviceRevoked:
            return NuvraServiceError::authenticationFailed();
        case APIErrorCode::notFound:
            // For a live request, not found concerns the running recording's transcript, so it
            // gets a different message from a missing note.
            return NuvraServiceError::localProvider(
                localized(live ? QStringLiteral("nuvra_live_transcript_not_ready")
                               : QStringLiteral("nuvra_note_not_on_server"),
                          defaults));
        case APIErrorCode::quotaExceeded:
        case APIErrorCode::planRequired:
            return NuvraServiceError::quotaExhausted();
        case APIErrorCode::rateLimited:
            // The retry delay is passed on as it came.
            return NuvraServiceError::rateLimited(error.retryAfter());
        default:
            return NuvraServiceError::invalidResponse();
        }
    case APIError::Kind::transport:
        // The client's own description needs the defaults; without them a general offline message
        // in English stands in.
        return NuvraServiceError::localProvider(
            defaults != nullptr ? error.errorDescription(*defaults)
                                : localized(QStringLiteral("error_network_offline"), nullptr));
    case APIError::Kind::deviceConflict:
    case APIError::Kind::malformedResponse:
    case APIError::Kind::upgradeRequired:
    case APIError::Kind::notAuthenticated:
        return NuvraServiceError::invalidResponse();
    }
    return NuvraServiceError::invalidResponse();
}

QString MiddlewareNuvraService::diagnosis(const APIError& error) {
    QStringList parts;
    switch (error.kind()) {
    case APIError::Kind::api:
        parts << QStringLiteral("code=") + apiErrorCodeRawValue(*error.code());
        parts << QStringLiteral("retryable=") + boolText(error.retryable());
        if (error.retryAfter()) {
            parts << QStringLiteral("retry_after=") +
                         QString::number(APIError::wholeRetrySeconds(*error.retryAfter()));
        }
        if (!error.message().isEmpty()) {
            parts << QStringLiteral("server_message=") + error.message();
        }
        break;
    case APIError::Kind::deviceConflict:
        parts << QStringLiteral("code=conflict reason=device_owned_by_other_account server_message=") +
                     error.message();
        break;
    case APIError::Kind::transport:
        parts << QStringLiteral("code=transport detail=") + error.message();
        break;
    case APIError::Kind::malformedResponse:
        parts << QStringLiteral("code=malformed_response detail=") + error.message();
        break;
    case APIError::Kind::upgradeRequired: {
        parts << QStringLiteral("code=upgrade_required");
        const std::optional<APIError::UpgradeRequirement> requirement = error.upgradeRequirement();
        if (requirement && requirement->minVersion) {
            parts << QStringLiteral("min_version=") + *requirement->minVersion;
        }
        if (requirement && requirement->updateURL) {
            // Only the presence of the URL is logged, not its value.
            parts << QStringLiteral("update_url=present");
        }
        if (!error.message().isEmpty()) {
            parts << QStringLiteral("server_message=") + error.message();
        }
        break;
    }
    case APIError::Kind::notAuthenticated:
        parts << QStringLiteral("code=not_authenticated");
        break;
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace corvel
