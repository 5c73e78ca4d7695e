/*
 * A plain value that can be compared, hashed and moved to and from JSON. Equality is defaulted
 * over the four fields and `qHash` mixes the same four, so a `QSet` can hold turns.
 */
#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace corvel {

// One message of a note's stored conversation with the assistant.
struct APINoteChatTurn {
    enum class Role { user, assistant };

    QString id;
    Role role = Role::user;
    QString content;
    QDateTime createdAt;

    static QString roleRawValue(Role role);
    static APINoteChatTurn fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const APINoteChatTurn&, const APINoteChatTurn&) = default;
};

size_t qHash(const APINoteChatTurn& turn, size_t seed = 0) noexcept;

} // namespace corvel
