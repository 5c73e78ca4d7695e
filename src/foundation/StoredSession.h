#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace corvel {

// The signed-in session as the keychain keeps it. The expiry is stored as seconds since
// 2001-01-01T00:00:00Z, a JSON number with a fraction; an item whose expiry is text does not decode.
// The session subsystem reads and writes it; the keychain store reads the device identifier of a
// stored session by the same rule.
struct StoredSession {
    QString accessToken;
    QString refreshToken;
    QDateTime accessTokenExpiresAt;
    QString deviceID;
    QString userID;
    QString email;

    QJsonObject toJson() const;
    QByteArray encoded() const;
    // None when a key is missing or of the wrong type; unknown keys are ignored.
    static std::optional<StoredSession> fromJson(const QJsonObject& json);
    static std::optional<StoredSession> decode(const QByteArray& data);

    friend bool operator==(const StoredSession&, const StoredSession&) = default;
};

} // namespace corvel
