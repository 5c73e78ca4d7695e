/*
 * Issues a session for the demo account directly through the service's data, without an HTTP
 * request, and repackages its tokens and user fields for tests.
 */
#include "support/StandInSignIn.h"

#include <QJsonObject>

namespace corvel::test {

StoredSession StandInSignIn::stored(const QDateTime& expiresAt, const QString& deviceID) const {
    StoredSession session;
    session.accessToken = accessToken;
    session.refreshToken = refreshToken;
    session.accessTokenExpiresAt = expiresAt;
    session.deviceID = deviceID;
    session.userID = userID;
    session.email = email;
    return session;
}

StandInSignIn signInDemoAccount(standin::StandInService& service) {
    const QJsonObject issued = service.data().issueSession(QStringLiteral("demo@corvel.test"));
    const QJsonObject session = issued.value(QStringLiteral("session")).toObject();
    const QJsonObject user = issued.value(QStringLiteral("user")).toObject();
    // The values follow the member order of the struct; all four are QString, so a swapped pair
    // would still compile. A missing key gives an empty string.
    return StandInSignIn{session.value(QStringLiteral("access_token")).toString(),
                         session.value(QStringLiteral("refresh_token")).toString(),
                         user.value(QStringLiteral("id")).toString(),
                         user.value(QStringLiteral("email")).toString()};
}

} // namespace corvel::test
