#pragma once

#include <QJsonValue>
#include <QString>

namespace corvel {

// A session's credentials. `expiresIn` counts seconds from receipt.
struct APISessionTokens {
    QString accessToken;
    QString refreshToken;
    double expiresIn = 0;

    static APISessionTokens fromJson(const QJsonValue& json, const QString& path = {});
    friend bool operator==(const APISessionTokens&, const APISessionTokens&) = default;
};

} // namespace corvel
