/*
 * Decodes a workspace pull in two ways, writes it back and builds the request path for it.
 * `fromJsonBytes` scans the body without building a document for the whole of it and gives none
 * whenever something is out of the ordinary; `fromJson` works on a parsed value and reports what
 * is wrong. Both skip changes of unknown entities and log their number. On the scanning way each
 * element becomes a `ScannedChange`, then a `PulledChange`, and then joins the list.
 */
#include "api/APIWorkspacePull.h"

#include "api/APIDateCoding.h"
#include "api/APIJsonReader.h"
#include "api/APIJsonScanner.h"
#include "foundation/AppLogger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <algorithm>
#include <array>

namespace corvel {

namespace {

// What a URL-components builder leaves unencoded in a query value: RFC 3986's query characters
// except "&" (the item separator); "=", "+", "," and "/" stay.
bool isAllowedInQueryValue(char byte) {
    // Tested by range and not by a locale's idea of a letter. A byte of a multi-byte UTF-8
    // character matches neither test and is encoded.
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
        return true;
    }
    static constexpr QByteArrayView kAllowed("-._~!$'()*+,;=:@/?");
    return kAllowed.contains(byte);
}

QString encodedQueryValue(const QString& value) {
    QString out;
    // Works on UTF-8 bytes, not characters: "é" is the two bytes C3 and A9 and becomes "%C3%A9".
    for (const char byte : value.toUtf8()) {
        if (isAllowedInQueryValue(byte)) {
            out.append(QLatin1Char(byte));
        } else {
            // The first percent sign is literal and "%1" is the placeholder. Two digits filled
            // with zero keep the byte 0A as "%0A"; the cast keeps bytes above 7F from turning
            // negative.
            out.append(QStringLiteral("%%1")
                           .arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'))
                           .toUpper());
        }
    }
    return out;
}

void logSkipped(qint64 skipped) {
    if (skipped > 0) {
        AppLogger::network().info(QStringLiteral("workspace.pull_skipped_unknown_entities count=") +
                                  QString::number(skipped));
    }
}

// The members of one change that a pull reads, as the scanner found them.
struct ScannedChange {
    using Value = APIJsonScanner::Value;
    // Each member stays empty until its key is met, which is also how a repeated key is noticed.
    std::optional<Value> entity;
    std::optional<Value> id;
    std::optional<Value> deleted;
    std::optional<Value> updatedAt;
    std::optional<Value> fields;

    // Gives the place for a key, or null for a key that a pull does not read.
    std::optional<Value>* slotFor(QByteArrayView key) {
        if (key == "entity") {
            return &entity;
        }
        if (key == "id") {
            return &id;
        }
        if (key == "deleted") {
            return &deleted;
        }
        if (key == "updated_at") {
            return &updatedAt;
        }
        if (key == "fields") {
            return &fields;
        }
        return nullptr;
    }

    // False when the scanner stopped or a member comes twice (the general decoder knows which
    // one counts); members this version does not read must still be valid JSON.
    bool scan(APIJsonScanner& scanner) {
        if (!scanner.beginObject()) {
            return false;
        }
        QByteArrayView key;
        while (scanner.nextMember(key)) {
            const std::optional<Value> value = scanner.value();
            if (!value) {
                return false;
            }
            std::optional<Value>* slot = slotFor(key);
            if (slot == nullptr) {
                // Nothing later looks at this member, so its validity has to be checked now. The
                // members with a slot are checked when they are read or, for a skipped change, by
                // `allValid`.
                if (!APIJsonScanner::isValid(*value)) {
                    return false;
                }
            } else if (*slot) {
                return false;
            } else {
                *slot = value;
            }
        }
        // The loop ends both at the closing brace and at an error; only this tells them apart.
        return !scanner.failed();
    }

    // A change of a kind this version skips is not read, but must still be valid JSON.
    bool allValid() const {
        // `scan` stores these members without checking them, and for an unknown entity `fromScan`
        // reads none but the entity's name.
        return std::ranges::all_of(
            std::array{&entity, &id, &deleted, &updatedAt, &fields},
            [](const std::optional<Value>* member) { return !*member || APIJsonScanner::isValid(**member); });
    }
};

// An explicit null is treated like a missing member, so the change keeps its default.
bool absentOrNull(const std::optional<APIJsonScanner::Value>& value) {
    return !value || value->kind == APIJsonScanner::Value::Kind::null;
}

// A change's fields object parsed on its own, so the change keeps nothing of the rest of the body.
std::optional<APIJSONObject> parsedFields(const APIJsonScanner::Value& value) {
    if (value.kind != APIJsonScanner::Value::Kind::object) {
        return std::nullopt;
    }
    QJsonParseError error;
    // `fromRawData` copies nothing: the bytes must stay in place until the parse is done.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(value.bytes.data(), value.bytes.size()), &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    return APIJSONValue::objectFromJson(document.object(), QString());
}

// One element of a pull: a change of an entity this version knows, or none for one it does not.
struct PulledChange {
    std::optional<APIWorkspaceChange> change;

    static PulledChange fromJson(const QJsonValue& json, const QString& path) {
        const APIJsonReader element = APIJsonReader::object(json, path);
        // Looked up leniently, because a service may send kinds this version does not know. Such
        // an element returns before its other members are read.
        const std::optional<APIWorkspaceEntity> entity =
            apiWorkspaceEntityFromRawValue(element.string(QStringLiteral("entity")));
        if (!entity) {
            return {};
        }
        return {APIWorkspaceChange::fromJson(element, *entity)};
    }

    // The same from the scanned members; none where `fromJson` could fail, so that it words why.
    static std::optional<PulledChange> fromScan(const ScannedChange& scanned) {
        const std::optional<QString> entityName =
            scanned.entity ? APIJsonScanner::text(*scanned.entity) : std::nullopt;
        if (!entityName) {
            return std::nullopt;
        }
        const std::optional<APIWorkspaceEntity> entity = apiWorkspaceEntityFromRawValue(*entityName);
        if (!entity) {
            // The optional has two levels: an engaged one holding an empty `PulledChange` means
            // "skip this", while an empty one sends the whole body to the general decoder.
            return scanned.allValid() ? std::optional(PulledChange{}) : std::nullopt;
        }
        APIWorkspaceChange change;
        change.entity = *entity;
        const std::optional<QString> id = scanned.id ? APIJsonScanner::text(*scanned.id) : std::nullopt;
        if (!id) {
            return std::nullopt;
        }
        change.id = *id;
        // Missing or null leaves `deleted` false; a value of another kind, such as 1 or "true" in
        // quotes, gives up the scan.
        if (!absentOrNull(scanned.deleted)) {
            if (scanned.deleted->kind != APIJsonScanner::Value::Kind::boolean) {
                return std::nullopt;
            }
            change.deleted = scanned.deleted->bytes == "true";
        }
        const std::optional<QString> updatedAt =
            scanned.updatedAt ? APIJsonScanner::text(*scanned.updatedAt) : std::nullopt;
        std::optional<QDateTime> date = updatedAt ? APIDateCoding::decode(*updatedAt) : std::nullopt;
        // Covers a missing time, one that is not text and one that does not decode.
        if (!date) {
            return std::nullopt;
        }
        change.updatedAt = std::move(*date);
        if (!absentOrNull(scanned.fields)) {
            std::optional<APIJSONObject> fields = parsedFields(*scanned.fields);
            if (!fields) {
                return std::nullopt;
            }
            change.fields = std::move(*fields);
        }
        return PulledChange{std::move(change)};
    }
};

// Appends as it goes, so after a false return `changes` and `skipped` hold a partial count and
// must be thrown away. One element the scan cannot take gives up the whole array.
bool scanChanges(APIJsonScanner& scanner, QList<APIWorkspaceChange>& changes, qint64& skipped) {
    if (!scanner.beginArray()) {
        return false;
    }
    while (scanner.nextElement()) {
        ScannedChange scanned;
        if (!scanned.scan(scanner)) {
            return false;
        }
        std::optional<PulledChange> pulled = PulledChange::fromScan(scanned);
        if (!pulled) {
            return false;
        }
        if (pulled->change) {
            changes.append(std::move(*pulled->change));
        } else {
            ++skipped;
        }
    }
    // As with the members of an object, the loop also stops on an error.
    return !scanner.failed();
}

} // namespace

APIWorkspacePull APIWorkspacePull::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APIWorkspacePull pull;
    pull.syncToken = reader.string(QStringLiteral("sync_token"));
    const QString changesPath = reader.pathOf(QStringLiteral("changes"));
    const QJsonArray changes = reader.array(QStringLiteral("changes"));
    pull.changes.reserve(changes.size());
    qint64 skipped = 0;
    for (qsizetype index = 0; index < changes.size(); ++index) {
        // The index goes along with the array's path, so that an error can point at the element it
        // came from.
        PulledChange pulled = APIJsonReader::element<PulledChange>(changes.at(index), changesPath, index);
        if (!pulled.change) {
            ++skipped;
            continue;
        }
        pull.changes.append(std::move(*pulled.change));
    }
    logSkipped(skipped);
    return pull;
}

// None does not mean that the body is wrong, only that this way will not decide: it also gives
// none for repeated keys, which the general decoder may accept.
std::optional<APIWorkspacePull> APIWorkspacePull::fromJsonBytes(QByteArrayView body) {
    APIJsonScanner scanner(body);
    if (!scanner.beginObject()) {
        return std::nullopt;
    }
    APIWorkspacePull pull;
    std::optional<QString> syncToken;
    bool changesRead = false;
    qint64 skipped = 0;
    QByteArrayView key;
    while (scanner.nextMember(key)) {
        if (key == "changes") {
            // A second "changes" would add to the first list, so it ends the scan before it is
            // read.
            if (changesRead || !scanChanges(scanner, pull.changes, skipped)) {
                return std::nullopt;
            }
            changesRead = true;
            continue;
        }
        const std::optional<APIJsonScanner::Value> value = scanner.value();
        if (!value) {
            return std::nullopt;
        }
        if (key == "sync_token") {
            // Which of two tokens counts is left to the general decoder.
            if (syncToken) {
                return std::nullopt;
            }
            syncToken = APIJsonScanner::text(*value);
            if (!syncToken) {
                return std::nullopt;
            }
        } else if (!APIJsonScanner::isValid(*value)) {
            return std::nullopt;
        }
    }
    // Both members are required, in either order, and nothing may follow the closing brace.
    if (!scanner.atEnd() || !changesRead || !syncToken) {
        return std::nullopt;
    }
    pull.syncToken = *syncToken;
    // Logged only once the scan has succeeded; otherwise a body decoded again by `fromJson` would
    // be counted twice.
    logSkipped(skipped);
    return pull;
}

QJsonObject APIWorkspacePull::toJson() const {
    QJsonArray changeArray;
    for (const APIWorkspaceChange& change : changes) {
        changeArray.append(change.toJson());
    }
    return QJsonObject{{QStringLiteral("changes"), changeArray}, {QStringLiteral("sync_token"), syncToken}};
}

// Gives "sync?since=abc&entities=note,skill,group,recording" for the token "abc". Without a token
// the "since" item is left out, while an empty one still gives "since=".
QString APIWorkspacePull::syncPullPath(const std::optional<QString>& since) {
    QStringList entities;
    for (const APIWorkspaceEntity entity : allAPIWorkspaceEntities()) {
        entities.append(apiWorkspaceEntityRawValue(entity));
    }
    QStringList items;
    if (since) {
        items.append(QStringLiteral("since=") + encodedQueryValue(*since));
    }
    // The names are joined before encoding; the comma is among the characters left as they are.
    items.append(QStringLiteral("entities=") + encodedQueryValue(entities.join(QLatin1Char(','))));
    return QStringLiteral("sync?") + items.join(QLatin1Char('&'));
}

} // namespace corvel
