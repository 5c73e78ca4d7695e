/*
 * Gives the connector list answer a type of its own, since its array sits under a named member.
 */
#pragma once

#include "api/APIConnector.h"

#include <QJsonValue>
#include <QList>
#include <QString>

namespace corvel {

struct APIConnectorList {
    QList<APIConnector> connectors;

    static constexpr const char* kTypeName = "APIConnectorList";
    static APIConnectorList fromJson(const QJsonValue& json, const QString& path = {});
    // Order matters: the same connectors in another sequence compare unequal.
    friend bool operator==(const APIConnectorList&, const APIConnectorList&) = default;
};

} // namespace corvel
