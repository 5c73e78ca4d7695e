/*
 * Reads the signed-in account from one JSON object, handing each of its three nested records to
 * that record's own type through the reader.
 */
#include "api/APIAccount.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIAccount APIAccount::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APIAccount account;
    account.user = reader.record<APIUser>(QStringLiteral("user"));
    account.organization = reader.record<APIOrganization>(QStringLiteral("organization"));
    account.entitlement = reader.record<APIEntitlement>(QStringLiteral("entitlement"));
    return account;
}

} // namespace corvel
