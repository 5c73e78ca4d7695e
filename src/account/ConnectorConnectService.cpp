/*
 * Links a connector in three awaited steps: fetch the provider's start URL from the service, run
 * the browser with an opaque state, then exchange the returned code and state for the connector.
 * Two different states are in play. clientState is made here, sent with the first request and
 * compared with the final response, while callback.state comes back through the browser and is
 * only forwarded. An exception at one step keeps the later steps from running.
 */
#include "account/ConnectorConnectService.h"

#include "account/BrowserCallbackError.h"
#include "account/ServiceURLPolicy.h"
#include "api/APIError.h"
#include "api/CorvelAPIClient.h"
#include "foundation/AppLogger.h"
#include "foundation/Text.h"

namespace corvel {

ConnectorConnectService::ConnectorConnectService(std::shared_ptr<const CorvelAPIClient> client,
                                                 BrowserCallbackSession browser, QUrl serviceBaseURL)
    : client_(std::move(client))
    , browser_(std::move(browser))
    , serviceBaseURL_(std::move(serviceBaseURL)) {}

QCoro::Task<APIConnector> ConnectorConnectService::connect(QString provider, QString accessToken,
                                                           CancellationToken token) {
    // The service may be released while the user is in the browser: the flow runs on copies.
    const std::shared_ptr<const CorvelAPIClient> client = client_;
    BrowserCallbackSession browser = browser_;
    const QUrl serviceBaseURL = serviceBaseURL_;
    // A new value for each attempt, so a response that echoes another attempt's state fails the
    // final comparison.
    const QString clientState = text::newUUIDText();
    QCoro::Task<QUrl> starting =
        client->connectorConnectURL(provider, clientState, redirectURI(), accessToken);
    const QUrl startURL = co_await std::move(starting);
    // The provider's page comes from the service's redirect; only a secure page goes to the browser.
    if (!ServiceURLPolicy::mayOpen(startURL, serviceBaseURL)) {
        AppLogger::network().error(LogLine(u"connector.start_refused").field(u"scheme", startURL.scheme()));
        throw APIError::malformedResponse(QStringLiteral("connectors/") + provider +
                                          QStringLiteral("/connect/start: refused a non-https location"));
    }
    // The token goes to the browser step, where the long wait for the user happens; the service
    // calls on either side do not receive it.
    QCoro::Task<BrowserCallbackSession::Callback> browsing =
        browser.runWithOpaqueCallbackState(startURL, QStringLiteral("connector"), token);
    const BrowserCallbackSession::Callback callback = co_await std::move(browsing);
    QCoro::Task<APIConnectorConnectResponse> completing =
        client->completeConnectorConnect(provider, callback.code, callback.state, accessToken);
    const APIConnectorConnectResponse response = co_await std::move(completing);
    // Compares with clientState, not callback.state, which the opaque run returned without
    // comparing it to anything. On a mismatch the caller gets an exception and no connector.
    if (response.state != clientState)
        throw BrowserCallbackError::stateMismatch();
    APIConnector connector = response.connector;
    co_return connector;
}

} // namespace corvel
