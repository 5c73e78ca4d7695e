/*
 * Wraps parsed members as APIJSONValue on the way out and unwraps them on the way in, so storage
 * stays one QJsonObject.
 */
#include "api/APIJSONObject.h"

namespace corvel {

APIJSONObject::APIJSONObject(std::initializer_list<std::pair<QString, APIJSONValue>> members) {
    for (const auto& [key, value] : members) {
        insert(key, value);
    }
}

APIJSONValue APIJSONObject::const_iterator::value() const {
    return APIJSONValue::fromParsed(position_.value());
}

APIJSONValue APIJSONObject::value(const QString& key) const {
    const QJsonValue member = members_.value(key);
    // Qt reports an absent key as undefined. Returned as null, it looks like a stored null;
    // contains() tells them apart.
    return member.isUndefined() ? APIJSONValue::null() : APIJSONValue::fromParsed(member);
}

void APIJSONObject::insert(const QString& key, const APIJSONValue& value) {
    members_.insert(key, value.value_);
}

bool operator==(const APIJSONObject& lhs, const APIJSONObject& rhs) {
    return APIJSONValue::sameJson(lhs.members_, rhs.members_);
}

} // namespace corvel
