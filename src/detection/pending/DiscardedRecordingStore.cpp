/*
 * Keeps a bounded list of discarded recording ids per owner as one dictionary in the user
 * defaults. Changes read the whole dictionary, turn the owner's list into entries, alter them and
 * write everything back, so the other owners' lists pass through as they were. Nothing is cached
 * between calls.
 */
#include "detection/pending/DiscardedRecordingStore.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

#include <QList>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace corvel {
namespace {

struct Entry {
    QUuid clientID;
    bool listed = false;
};

QString key() {
    return QString::fromLatin1(DiscardedRecordingStore::kKey);
}

QString clientIDKey() {
    return QStringLiteral("clientID");
}

QString listedKey() {
    return QStringLiteral("listed");
}

QList<Entry> entriesOf(const QVariant& stored) {
    QList<Entry> entries;
    for (const QVariant& item : stored.toList()) {
        const QVariantMap fields = item.toMap();
        const QVariant id = fields.value(clientIDKey());
        const QVariant listed = fields.value(listedKey());
        // Checks the stored types rather than converting, since QVariant would turn a number into
        // text or a string into a bool and let a misshapen item through.
        if (id.typeId() != QMetaType::QString || listed.typeId() != QMetaType::Bool) {
            continue;
        }
        const QUuid clientID(id.toString());
        // QUuid parses malformed text to the null id, so this also drops items whose text is no
        // UUID.
        if (!clientID.isNull()) {
            entries.append(Entry{clientID, listed.toBool()});
        }
    }
    return entries;
}

QVariantList stored(const QList<Entry>& entries) {
    QVariantList items;
    for (const Entry& entry : entries) {
        items.append(QVariantMap{{clientIDKey(), text::uuidText(entry.clientID, text::LetterCase::Lower)},
                                 {listedKey(), entry.listed}});
    }
    return items;
}

QVariantMap read(const UserDefaults& defaults) {
    return defaults.dictionary(key()).value_or(QVariantMap());
}

// Removes an owner whose list has become empty, and the whole key once no owner is left, so no
// empty containers stay in the defaults.
void write(UserDefaults& defaults, QVariantMap owners, const QString& ownerID, const QList<Entry>& entries) {
    if (entries.isEmpty()) {
        owners.remove(ownerID);
    } else {
        owners.insert(ownerID, stored(entries));
    }
    if (owners.isEmpty()) {
        defaults.remove(key());
    } else {
        defaults.setValue(key(), owners);
    }
}

} // namespace

DiscardedRecordingStore::DiscardedRecordingStore(UserDefaults& defaults)
    : defaults_(defaults) {}

QSet<QUuid> DiscardedRecordingStore::clientIDs() const {
    QSet<QUuid> ids;
    const QVariantMap owners = read(defaults_);
    for (const QVariant& list : owners) {
        for (const Entry& entry : entriesOf(list)) {
            ids.insert(entry.clientID);
        }
    }
    return ids;
}

void DiscardedRecordingStore::add(const QString& ownerID, const QUuid& clientID) {
    const QVariantMap owners = read(defaults_);
    QList<Entry> entries = entriesOf(owners.value(ownerID));
    // A repeated add leaves the entry's place and its listed flag alone; a second entry would
    // start again as unlisted.
    if (std::any_of(entries.cbegin(), entries.cend(),
                    [&clientID](const Entry& entry) { return entry.clientID == clientID; })) {
        return;
    }
    entries.append(Entry{clientID, false});
    // Drops from the front, where the oldest are: with 100 entries held, the new one makes 101 and
    // remove(0, 1) takes the first.
    if (entries.size() > kMaximumPerOwner) {
        entries.remove(0, entries.size() - kMaximumPerOwner);
    }
    write(defaults_, owners, ownerID, entries);
}

void DiscardedRecordingStore::updateListing(const QString& ownerID, const QSet<QUuid>& listed) {
    const QVariantMap owners = read(defaults_);
    if (!owners.contains(ownerID)) {
        return;
    }
    QList<Entry> kept;
    for (Entry entry : entriesOf(owners.value(ownerID))) {
        // The flag records that a listing has held the id. An id not yet flagged survives being
        // absent from a listing; a flagged one is dropped when a non-empty listing lacks it.
        if (listed.contains(entry.clientID)) {
            entry.listed = true;
        } else if (entry.listed && !listed.isEmpty()) {
            continue; // the service lists it no more
        }
        kept.append(entry);
    }
    write(defaults_, owners, ownerID, kept);
}

} // namespace corvel
