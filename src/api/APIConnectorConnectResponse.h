/*
 * Holds the decoded answer as a plain value: the connector and the state text beside it.
 */
#pragma once

#include "api/APIConnector.h"

#include <QJsonValue>
#include <QString>

namespace corvel {

// The answer to a completed connector connection.
struct APIConnectorConnectResponse {
    APIConnector connector;
    QString state;

    // The name is plain text, so renaming the struct does not change it.
    static constexpr const char* kTypeName = "APIConnectorConnectResponse";
    static APIConnectorConnectResponse fromJson(const QJsonValue& json, const QString& path = {});
    friend bool operator==(const APIConnectorConnectResponse&, const APIConnectorConnectResponse&) = default;
};

} // namespace corvel
