/*
 * Wraps the destinations in a struct because the answer is an object with a named array, not a
 * bare array.
 */
#pragma once

#include "api/APIConnectorDestination.h"

#include <QJsonValue>
#include <QList>
#include <QString>

namespace corvel {

struct APIConnectorDestinationList {
    QList<APIConnectorDestination> destinations;

    static constexpr const char* kTypeName = "APIConnectorDestinationList";
    static APIConnectorDestinationList fromJson(const QJsonValue& json, const QString& path = {});
    // Lists are equal only when they hold equal destinations in the same order.
    friend bool operator==(const APIConnectorDestinationList&, const APIConnectorDestinationList&) = default;
};

} // namespace corvel
