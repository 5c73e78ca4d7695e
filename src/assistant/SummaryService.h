#pragma once

#include "api/APIAssistantRun.h"
#include "api/APIQualityTier.h"
#include "foundation/CancellationToken.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace corvel {

class CorvelAPIClient;

// The service through which the app asks the Corvel service for AI text about a meeting that is not
// streamed to the screen. A plain value: copies share the client and the providers; each call
// copies what it needs before it first suspends, so a call outlives the value it was made on.
// Main thread, where the API client lives.
struct SummaryService {
    using TokenProvider = std::function<QCoro::Task<QString>()>;
    using QualityTierProvider = std::function<QCoro::Task<APIQualityTier>()>;

    std::shared_ptr<const CorvelAPIClient> client;
    TokenProvider tokenProvider;
    QualityTierProvider qualityTierProvider;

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
