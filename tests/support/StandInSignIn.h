#pragma once

#include "foundation/StoredSession.h"
#include "standin/StandInService.h"

#include <QDateTime>
#include <QString>

namespace corvel::test {

// A session the stand-in issued for its seeded demo account: from now on its endpoints accept the
// access token and refresh with the refresh token.
struct StandInSignIn {
    QString accessToken;
    QString refreshToken;
    QString userID;
    QString email;

    // The session as the keychain keeps it: the access token good until `expiresAt`, on `deviceID`.
    StoredSession stored(const QDateTime& expiresAt, const QString& deviceID) const;
};

// Signs the demo account in on `service`.
StandInSignIn signInDemoAccount(standin::StandInService& service);

} // namespace corvel::test
