#pragma once

#include <QJsonValue>
#include <QString>

namespace corvel {

// The organization the user belongs to.
struct APIOrganization {
    QString id;
    QString name;

    static APIOrganization fromJson(const QJsonValue& json, const QString& path = {});
    friend bool operator==(const APIOrganization&, const APIOrganization&) = default;
};

} // namespace corvel
