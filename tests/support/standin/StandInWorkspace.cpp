/*
 * Serves the two `/v1/sync` routes from accounts kept in memory and lets a test change those
 * accounts behind the client's back. Both routes first turn the bearer token into a user id, then
 * work on that user's account. One counter per account orders everything: a push, a direct edit or
 * a raw change takes the next number, and a pull returns what is numbered above the client's
 * cursor, in that order. A pull also notes how far the access token has read, and the answers to
 * later pushes repeat that position.
 */
#include "standin/StandInWorkspace.h"

#include "standin/StandInService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QUuid>

namespace corvel::standin {

namespace {

// Missing or malformed text gives an invalid date, not an error.
QDateTime parseDate(const QJsonValue& value) {
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toUTC();
}

// UTC with milliseconds, such as "2026-01-01T09:30:00.000Z"; an invalid date gives an empty
// string.
QString dateText(const QDateTime& date) {
    return date.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

// Base64 keeps clients from reading meaning into the token: sequence 5 becomes "cursor:5" and then
// "Y3Vyc29yOjU=".
QString StandInWorkspace::cursor(qint64 sequence) {
    return QString::fromLatin1(QByteArray("cursor:" + QByteArray::number(sequence)).toBase64());
}

// Undoes `cursor`. An empty or foreign token gives 0, and since numbering starts at 1, a pull from
// 0 returns the whole workspace.
qint64 StandInWorkspace::sequenceOf(const QString& cursor) {
    const QByteArray decoded = QByteArray::fromBase64(cursor.toLatin1());
    if (!decoded.startsWith("cursor:"))
        return 0;
    return decoded.mid(7).toLongLong();
}

void StandInWorkspace::install(StandInService& service) {
    StandInData& data = service.data();
    // Gives the user id with the token, or answers 401 itself, so a handler that gets nothing back
    // just returns. It holds `data` by reference and is copied into both handlers, so the
    // service's data must live as long as the routes.
    const auto userOf = [&data](const StandInRequest& request,
                                StandInResponder& responder) -> std::optional<std::pair<QString, QString>> {
        const std::optional<QString> token = request.bearerToken();
        const std::optional<QString> email = token ? data.emailForAccessToken(*token) : std::nullopt;
        if (!email) {
            responder.respondError(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again"));
            return std::nullopt;
        }
        // The token goes along because pull positions are kept per access token, not per user.
        return std::pair{data.accounts.value(*email).userID, *token};
    };
    service.addRoute("POST", QStringLiteral("/v1/sync"),
                     [this, userOf](const StandInRequest& request, const QRegularExpressionMatch&,
                                    StandInResponder responder) {
                         const auto user = userOf(request, responder);
                         if (!user)
                             return;
                         // Applied before `pushAnswer_` is looked at, so a dropped or held push
                         // has already changed the account. That lets a test check how the client
                         // repeats a push whose answer it never got.
                         const QJsonObject answer =
                             push(accounts_[user->first], user->second,
                                  request.jsonObject().value(QStringLiteral("changes")).toArray());
                         switch (pushAnswer_) {
                         case PushAnswer::normal:
                             responder.respondJson(200, answer);
                             break;
                         case PushAnswer::drop:
                             responder.close();
                             break;
                         case PushAnswer::hold:
                             // Keeps the answer as computed now; edits made while it is held do
                             // not alter it.
                             held_.append({responder, answer});
                             break;
                         }
                     });
    service.addRoute("GET", QStringLiteral("/v1/sync"),
                     [this, userOf](const StandInRequest& request, const QRegularExpressionMatch&,
                                    StandInResponder responder) {
                         const auto user = userOf(request, responder);
                         if (!user)
                             return;
                         const QUrlQuery query = request.queryItems();
                         // `entities` is a comma-separated list of kinds. Without it the list
                         // holds one empty kind, which matches no entity with a named kind, though
                         // raw changes are still returned.
                         responder.respondJson(
                             200,
                             pull(accounts_[user->first], user->second,
                                  query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded),
                                  query.queryItemValue(QStringLiteral("entities")).split(QLatin1Char(','))));
                     });
}

// Empties `held_` before answering, so a push held meanwhile lands in the new list. The answer
// mode stays as it is: under `hold`, later pushes are held again.
void StandInWorkspace::releaseHeldPushes() {
    const QList<Held> held = std::exchange(held_, {});
    for (Held entry : held)
        entry.responder.respondJson(200, entry.answer);
}

// Overwrites without comparing times, unlike `push`, so an older `updatedAt` still wins. Fields
// not named keep their value and time, and the default `deleted = false` revives a tombstone.
void StandInWorkspace::editFromAnotherDevice(const QString& userID, const QString& kind, const QString& id,
                                             const QJsonObject& fields, const QDateTime& updatedAt,
                                             bool deleted) {
    Account& account = accounts_[userID];
    Entity& entity = account.entities[key(kind, id)];
    entity.kind = kind;
    entity.id = id;
    entity.deleted = deleted;
    entity.updatedAt = updatedAt;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        entity.fields.insert(it.key(), Field{it.value(), updatedAt});
    // A fresh number makes the entity new again to every cursor handed out before.
    entity.sequence = ++account.sequence;
}

// Puts each note in two places: the service's data, which serves its content, and the workspace,
// which lists it in pulls. For example, note-2 starts at 11:00 and, lasting 1800 s, is marked
// updated at 11:30.
void StandInWorkspace::seedNotes(StandInService& service, const QString& userID, int count) {
    const QDateTime first(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    for (int index = 0; index < count; ++index) {
        const QDateTime started = first.addSecs(static_cast<qint64>(index) * 3600);
        const QString id = QStringLiteral("note-%1").arg(index);
        const QJsonObject note =
            service.data().addFinishedNote(id, QStringLiteral("Meeting %1").arg(index), started, 1800);
        QJsonObject fields;
        for (const char* name : {"title", "client_id", "started_at", "duration_seconds", "summary_status"}) {
            fields.insert(QLatin1String(name), note.value(QLatin1String(name)));
        }
        fields.insert(QStringLiteral("has_summary"), true);
        editFromAnotherDevice(userID, QStringLiteral("note"), id, fields, started.addSecs(1800));
    }
}

// Takes its number from the same counter as entities, so between two edits numbered 1 and 3 it is
// pulled as 2. Nothing is checked or merged into an entity.
void StandInWorkspace::appendRawChange(const QString& userID, const QJsonObject& change) {
    Account& account = accounts_[userID];
    account.rawChanges.append({++account.sequence, change});
}

// Looks up without creating the account or entity. The pointer leads into the stored map, so read
// it before the account changes again.
const StandInWorkspace::Entity* StandInWorkspace::entity(const QString& userID, const QString& kind,
                                                         const QString& id) const {
    const auto account = accounts_.constFind(userID);
    if (account == accounts_.constEnd())
        return nullptr;
    const auto it = account->entities.constFind(key(kind, id));
    return it == account->entities.constEnd() ? nullptr : &it.value();
}

// A copy, tombstones included, sorted by the text "kind/id": note-10 comes before note-2.
QList<StandInWorkspace::Entity> StandInWorkspace::entities(const QString& userID) const {
    return accounts_.value(userID).entities.values();
}

// Settles a change field by field, so one change can be both applied and in conflict. With `title`
// stored at 10:00, a change from 9:30 that carries `title` and a new field loses the first and
// sets the second.
QJsonObject StandInWorkspace::push(Account& account, const QString& accessToken, const QJsonArray& changes) {
    ++pushes_;
    QJsonArray applied;
    QJsonArray conflicts;
    for (const QJsonValue& value : changes) {
        const QJsonObject change = value.toObject();
        const QString kind = change.value(QStringLiteral("entity")).toString();
        const QString id = change.value(QStringLiteral("id")).toString();
        const QDateTime updatedAt = parseDate(change.value(QStringLiteral("updated_at")));
        // The whole change is its own identity. QJsonObject sorts its keys, so member order makes
        // no difference, but another `updated_at` makes it a new change.
        const QString digest = QString::fromUtf8(QJsonDocument(change).toJson(QJsonDocument::Compact));
        if (account.appliedDigests.contains(digest)) {
            // The same change again (its first answer was lost): applied once, acknowledged again.
            applied.append(id);
            continue;
        }
        // Creates the entity if needed. If the change then has no effect, such as one with no
        // fields, `sequence` stays 0 and a pull from 0 skips it.
        Entity& entity = account.entities[key(kind, id)];
        entity.kind = kind;
        entity.id = id;
        bool tookEffect = false;
        const auto conflict = [&](const QString& field, const QDateTime& winning) {
            ++conflictsReported_;
            conflicts.append(QJsonObject{{QStringLiteral("entity"), kind},
                                         {QStringLiteral("id"), id},
                                         {QStringLiteral("field"), field},
                                         {QStringLiteral("winning_updated_at"), dateText(winning)},
                                         {QStringLiteral("preserved_revision_id"),
                                          QUuid::createUuid().toString(QUuid::WithoutBraces)}});
        };
        if (change.value(QStringLiteral("deleted")).toBool()) {
            // A deletion is weighed against the entity's latest time, and a tie goes to the
            // deletion: against 10:00, one from 10:00 applies and one from 9:59 is a conflict. The
            // fields stay stored.
            if (!entity.updatedAt.isValid() || updatedAt >= entity.updatedAt) {
                entity.deleted = true;
                entity.updatedAt = updatedAt;
                tookEffect = true;
            } else {
                conflict(QStringLiteral("deleted"), entity.updatedAt);
            }
        } else {
            const QJsonObject fields = change.value(QStringLiteral("fields")).toObject();
            for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
                const auto existing = entity.fields.constFind(it.key());
                // Strictly newer wins, so with equal times the later push replaces the value.
                if (existing != entity.fields.constEnd() && existing->updatedAt > updatedAt) {
                    conflict(it.key(), existing->updatedAt);
                    continue;
                }
                entity.fields.insert(it.key(), Field{it.value(), updatedAt});
                tookEffect = true;
            }
            if (tookEffect) {
                entity.deleted = false;
                // An older change can still fill an absent field; the maximum keeps the entity's
                // time from moving back then.
                entity.updatedAt = std::max(entity.updatedAt, updatedAt);
            }
        }
        if (tookEffect) {
            ++entity.appliedPushes;
            // One number per change, however many fields it set.
            entity.sequence = ++account.sequence;
            applied.append(id);
        }
        // Remembered whatever the outcome, so repeating a change that met a conflict does not
        // report the conflict again.
        account.appliedDigests.insert(digest);
    }
    // The token of the device's last pull: the pull that follows sees everything it has not seen,
    // its own changes included.
    return QJsonObject{{QStringLiteral("applied"), applied},
                       {QStringLiteral("conflicts"), conflicts},
                       {QStringLiteral("sync_token"), cursor(account.pulledCursor.value(accessToken))}};
}

// A tombstone goes out with empty `fields` although the entity still stores them. The update time
// sent is the entity's, not that of the single fields.
QJsonObject StandInWorkspace::changeJson(const Entity& entity) {
    QJsonObject fields;
    if (!entity.deleted) {
        for (auto it = entity.fields.constBegin(); it != entity.fields.constEnd(); ++it)
            fields.insert(it.key(), it->value);
    }
    return QJsonObject{{QStringLiteral("entity"), entity.kind},
                       {QStringLiteral("id"), entity.id},
                       {QStringLiteral("deleted"), entity.deleted},
                       {QStringLiteral("updated_at"), dateText(entity.updatedAt)},
                       {QStringLiteral("fields"), fields}};
}

// An entity edited several times since the cursor appears once, with its current state, at the
// place of its last edit.
QJsonObject StandInWorkspace::pull(Account& account, const QString& accessToken, const QString& since,
                                   const QStringList& kinds) {
    ++pulls_;
    const qint64 from = sequenceOf(since);
    QList<std::pair<qint64, QJsonObject>> ordered;
    for (const Entity& entity : std::as_const(account.entities)) {
        if (entity.sequence > from && kinds.contains(entity.kind))
            ordered.append({entity.sequence, changeJson(entity)});
    }
    // Raw changes ignore the `entities` filter, so a client also gets kinds it did not ask for.
    for (const RawChange& raw : std::as_const(account.rawChanges)) {
        if (raw.sequence > from)
            ordered.append({raw.sequence, raw.change});
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QJsonArray changes;
    for (const auto& entry : ordered)
        changes.append(entry.second);
    // Moves to the account's latest number even when the filter left entities out. Example: a pull
    // up to 7 is followed by a push numbered 8; that push's answer still carries 7, so the next
    // pull returns 8 as well.
    account.pulledCursor.insert(accessToken, account.sequence);
    return QJsonObject{{QStringLiteral("changes"), changes},
                       {QStringLiteral("sync_token"), cursor(account.sequence)}};
}

} // namespace corvel::standin
