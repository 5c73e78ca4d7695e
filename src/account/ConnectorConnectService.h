#pragma once

#include "account/BrowserCallbackSession.h"
#include "api/APIConnector.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>

namespace corvel {

class CorvelAPIClient;

// Links an outside service (a connector) to the account through the browser: asks the service where
// to send the user, waits for the connector callback, completes the link with the service and checks
// that the service echoes the state this attempt made.
class ConnectorConnectService {
public:
    ConnectorConnectService(std::shared_ptr<const CorvelAPIClient> client,
                            BrowserCallbackSession browser = BrowserCallbackSession(),
                            QUrl serviceBaseURL = QUrl());

    static QString redirectURI() {
        return BrowserCallbackSession::scheme() + QStringLiteral("://connector/callback");
    }

    QCoro::Task<APIConnector> connect(QString provider, QString accessToken, CancellationToken token = {});

private:
    std::shared_ptr<const CorvelAPIClient> client_;
    BrowserCallbackSession browser_;
    QUrl serviceBaseURL_;
};

} // namespace corvel
