#pragma once

#include "api/APIJsonReader.h"

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace corvel {

// The raw texts of one of the service's enumerations and their two decoding rules: strict
// (any other text is an error) and lenient (any other text is the `unknown` case). Both refuse
// a JSON value that is not a string.
template <class Enum, std::size_t Count>
class APIEnumTable {
public:
    using Entry = std::pair<Enum, const char*>;

    constexpr APIEnumTable(const char* typeName, std::array<Entry, Count> entries)
        : typeName_(typeName)
        , entries_(entries) {}

    QString rawValue(Enum value) const {
        for (const Entry& entry : entries_) {
            if (entry.first == value) {
                return QString::fromLatin1(entry.second);
            }
        }
        return {};
    }

    std::optional<Enum> fromRawValue(const QString& raw) const {
        for (const Entry& entry : entries_) {
            if (raw == QLatin1String(entry.second)) {
                return entry.first;
            }
        }
        return std::nullopt;
    }

    Enum decodeStrict(const QJsonValue& json, const QString& path) const {
        const QString raw = APIJsonReader::readString(json, path);
        if (const std::optional<Enum> value = fromRawValue(raw)) {
            return *value;
        }
        APIJsonReader::fail(
            path,
            QStringLiteral("Cannot initialize %1 from invalid value %2").arg(QLatin1String(typeName_), raw));
    }

    Enum decodeLenient(const QJsonValue& json, const QString& path, Enum unknown) const {
        return fromRawValue(APIJsonReader::readString(json, path)).value_or(unknown);
    }

    const std::array<Entry, Count>& entries() const { return entries_; }

private:
    const char* typeName_;
    std::array<Entry, Count> entries_;
};

} // namespace corvel
