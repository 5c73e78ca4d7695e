#pragma once

#include "api/APISessionTokens.h"
#include "api/APIUser.h"

#include <QJsonValue>
#include <QString>

namespace corvel {

// What a sign-in, a verification or a refresh returns.
struct APISessionResponse {
    APISessionTokens session;
    APIUser user;

    static constexpr const char* kTypeName = "APISessionResponse";
    static APISessionResponse fromJson(const QJsonValue& json, const QString& path = {});
    friend bool operator==(const APISessionResponse&, const APISessionResponse&) = default;
};

} // namespace corvel
