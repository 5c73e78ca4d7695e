#pragma once

#include "api/APISessionTokens.h"
#include "api/APIUser.h"

#include <QJsonValue>
#include <QString>

namespace corvel {

// The Apple web-code exchange's answer: a session plus the state the service echoes back, which
// the caller compares with the state it sent.
struct APIAppleWebSessionResponse {
    APISessionTokens session;
    APIUser user;
    QString state;

    static constexpr const char* kTypeName = "APIAppleWebSessionResponse";
    static APIAppleWebSessionResponse fromJson(const QJsonValue& json, const QString& path = {});
    friend bool operator==(const APIAppleWebSessionResponse&, const APIAppleWebSessionResponse&) = default;
};

} // namespace corvel
