#pragma once

#include "api/APIAssistantRun.h"
#include "api/APIQualityTier.h"
#include "foundation/CancellationToken.h"

#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class CorvelAPIClient;

// The service through which the app asks the Corvel service for AI text about a meeting that is not
// streamed to the screen. A plain value: copies share the client and the providers; each call
// copies what it needs before it first suspends, so a call outlives the value it was made on.
// Main thread, where the API client lives.
struct SummaryService {
    using TokenProvider = std::function<QCoro::Task<QString>()>;
    using QualityTierProvider = std::function<QCoro::Task<APIQualityTier>()>;

    // A summary the service wrote again.
    struct Regeneration {
        QString markdown;             // exactly as the service returned it
        std::optional<QString> title; // trimmed; nothing when missing or blank

        friend bool operator==(const Regeneration&, const Regeneration&) = default;
    };

    std::shared_ptr<const CorvelAPIClient> client;
    TokenProvider tokenProvider;
    QualityTierProvider qualityTierProvider;

    // Asks the service to write a server note's summary again, with `tier` or, when none is given,
    // the tier the provider gives at that moment. Fails with the token provider's and the client's
    // errors unchanged.
    QCoro::Task<Regeneration> regenerate(QString noteID, std::optional<APIQualityTier> tier = std::nullopt,
                                         CancellationToken cancellation = {}) const;

    // The provisional summary of a recording whose server note does not exist yet, trimmed; nothing
    // when it is blank or missing and on every failure (no token means no request). Never fails and
    // logs nothing: a missing provisional summary is no error for the recording flow.
    QCoro::Task<std::optional<QString>> preSummary(QUuid clientID, CancellationToken cancellation = {}) const;

    // Asks the note assistant a question (or runs a reusable prompt, its instructions as `question`)
    // on a server note and gives the finished answer: the done event's answer, else the pieces
    // received when the stream ends without one. Fails with the token provider's and the client's
    // errors, with `APIError::malformedResponse` when no text came at all, and with
    // `CancellationError` once `cancellation` fires (the pieces received are then dropped).
    QCoro::Task<QString> collect(QString noteID, QString question, QString context,
                                 APIAssistantRun::Kind kind, APIQualityTier tier,
                                 CancellationToken cancellation = {}) const;
};

} // namespace corvel
