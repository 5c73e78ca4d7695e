/*
 * Declares the user as a plain value, comparable member by member, which reads itself from JSON
 * and writes itself back.
 */
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace corvel {

// The signed-in user.
struct APIUser {
    QString id;
    QString email;
    bool emailVerified = false;
    QDateTime createdAt;

    static APIUser fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const APIUser&, const APIUser&) = default;
};

} // namespace corvel
