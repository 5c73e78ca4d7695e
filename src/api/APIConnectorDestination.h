#pragma once

#include <QJsonValue>
#include <QString>

namespace corvel {

// A place inside a connector where the app can deliver something; `kind` is the service's text.
struct APIConnectorDestination {
    QString id;
    QString name;
    QString kind;

    static APIConnectorDestination fromJson(const QJsonValue& json, const QString& path = {});
    friend bool operator==(const APIConnectorDestination&, const APIConnectorDestination&) = default;
};

} // namespace corvel
