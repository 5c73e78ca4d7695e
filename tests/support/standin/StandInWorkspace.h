#pragma once

#include "standin/StandInResponder.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

namespace corvel::standin {

class StandInService;

// The service's workspace sync for each account: entities with per-field update times and
// tombstones, pushes that apply newer fields and report older ones as conflicts (each with a fresh
// preserved revision id), identical re-pushes applied once, and pulls by an opaque cursor filtered by
// entity. Hooks stand in for another device's edits, for changes this client cannot know or apply,
// and for a push whose answer is lost or held after the service applied it.
//
// `install` replaces the plain sync routes of `StandInEndpoints`; the workspace must outlive the
// service's routes.
class StandInWorkspace {
public:
    enum class PushAnswer { normal, drop, hold };

    struct Field {
        QJsonValue value;
        QDateTime updatedAt;
    };
    struct Entity {
        QString kind;
        QString id;
        bool deleted = false;
        QDateTime updatedAt;
        QMap<QString, Field> fields;
        qint64 sequence = 0;
        // How many pushed changes took effect on it.
        int appliedPushes = 0;
    };

    void install(StandInService& service);

    // Another device's edit (or a new entity): each field takes `updatedAt`.
    void editFromAnotherDevice(const QString& userID, const QString& kind, const QString& id,
                               const QJsonObject& fields, const QDateTime& updatedAt, bool deleted = false);
    // `count` finished notes in the account's workspace, "note-0" onwards, an hour apart from 9:00 UTC
    // on 1 January 2026, each served whole like the demo notes (detail, transcript, summary, audio).
    void seedNotes(StandInService& service, const QString& userID, int count);
    // A change sent to pulls as it is (an unknown entity, an incomplete change).
    void appendRawChange(const QString& userID, const QJsonObject& change);

    // How the next pushes are answered once applied.
    void setPushAnswer(PushAnswer answer) { pushAnswer_ = answer; }
    int heldPushes() const { return static_cast<int>(held_.size()); }
    // Answers every held push (to a client that may be gone).
    void releaseHeldPushes();

    const Entity* entity(const QString& userID, const QString& kind, const QString& id) const;
    QList<Entity> entities(const QString& userID) const;
    int pushes() const { return pushes_; }
    int pulls() const { return pulls_; }
    int conflictsReported() const { return conflictsReported_; }

private:
    struct RawChange {
        qint64 sequence = 0;
        QJsonObject change;
    };
    struct Account {
        QMap<QString, Entity> entities; // by "kind/id"
        QList<RawChange> rawChanges;
        qint64 sequence = 0;
        QSet<QString> appliedDigests;
        QMap<QString, qint64> pulledCursor; // by access token
    };
    struct Held {
        StandInResponder responder;
        QJsonObject answer;
    };

    static QString key(const QString& kind, const QString& id) { return kind + QLatin1Char('/') + id; }
    static QString cursor(qint64 sequence);
    static qint64 sequenceOf(const QString& cursor);
    static QJsonObject changeJson(const Entity& entity);
    QJsonObject push(Account& account, const QString& accessToken, const QJsonArray& changes);
    QJsonObject pull(Account& account, const QString& accessToken, const QString& since,
                     const QStringList& kinds);

    QMap<QString, Account> accounts_; // by user id
    PushAnswer pushAnswer_ = PushAnswer::normal;
    QList<Held> held_;
    int pushes_ = 0;
    int pulls_ = 0;
    int conflictsReported_ = 0;
};

} // namespace corvel::standin
