/*
 * Groups the user, organization and entitlement that arrive together in one JSON object, as a
 * plain value compared member by member.
 */
#pragma once

#include "api/APIEntitlement.h"
#include "api/APIOrganization.h"
#include "api/APIUser.h"

#include <QJsonValue>
#include <QString>

namespace corvel {

// The body of GET "me".
struct APIAccount {
    APIUser user;
    APIOrganization organization;
    APIEntitlement entitlement;

    static constexpr const char* kTypeName = "APIAccount";
    static APIAccount fromJson(const QJsonValue& json, const QString& path = {});
    friend bool operator==(const APIAccount&, const APIAccount&) = default;
};

} // namespace corvel
