#pragma once

#include "api/APIError.h"
#include "api/APIQualityTier.h"
#include "assistant/NuvraResponseBudget.h"
#include "assistant/NuvraServiceError.h"
#include "assistant/NuvraStreaming.h"
#include "foundation/CancellationToken.h"

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace corvel {

class CorvelAPIClient;
class UserDefaults;

// Sends assistant requests to the service and turns its streamed answers into `NuvraStreamEvent`s:
// chooses the endpoint (the meeting's server note, or the recording's client identifier before the
// note exists), fills the body, asks for the access token and the quality tier, maps the client's
// errors onto `NuvraServiceError` and logs one line per failure it sees.
//
// Lives on the main thread, where the API client lives; holds no mutable state. Each request is a
// coroutine of its own that copies the request, providers and client before it first suspends, so
// requests outlive the service harmlessly.
class MiddlewareNuvraService : public NuvraStreaming {
public:
    using TokenProvider = std::function<QCoro::Task<QString>()>;
    using QualityTierProvider = std::function<QCoro::Task<APIQualityTier>(NuvraResponseBudget)>;

    // `defaults` gives the language of the messages made when an error is made; not owned (the
    // composition root keeps it alive), and English is used once it is gone. Without a tier provider
    // the budget decides: brief and concise ask for faster, standard for balanced, extended for
    // thorough.
    MiddlewareNuvraService(std::shared_ptr<const CorvelAPIClient> client, TokenProvider tokenProvider,
                           QualityTierProvider qualityTierProvider, const UserDefaults* defaults);
    MiddlewareNuvraService(std::shared_ptr<const CorvelAPIClient> client, TokenProvider tokenProvider,
                           const UserDefaults* defaults);

    std::unique_ptr<NuvraEventStream> stream(const NuvraRequest& request) const override;

    // The assistant's error for a client error; `live` when the request went to "notes/preassistant".
    static NuvraServiceError mapped(const APIError& error, bool live, const UserDefaults* defaults);
    // The log text of a client error: "code=... " and what else it carries.
    static QString diagnosis(const APIError& error);
    static APIQualityTier defaultTier(NuvraResponseBudget budget);

private:
    struct Request;
    static QCoro::Task<void> run(std::shared_ptr<const Request> request, NuvraEventStream::Feed feed,
                                 CancellationToken cancellation);

    std::shared_ptr<const CorvelAPIClient> client_;
    TokenProvider tokenProvider_;
    QualityTierProvider qualityTierProvider_;
    QPointer<const UserDefaults> defaults_;
};

} // namespace corvel
