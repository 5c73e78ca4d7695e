#pragma once

#include <QSet>
#include <QString>
#include <QUuid>

namespace corvel {

class UserDefaults;

// The recordings thrown away as too short, kept per account in the user defaults so that the
// service's listing of such a run (its live session may have made it known there) does not bring
// it back after a restart. One dictionary under "discardedTooShortRecordings" from owner id to a
// list, oldest first, of {"clientID": text, "listed": bool}; entries of another shape are ignored
// and dropped at the next write.
//
// An id is kept while the service may still list it: once a listing of its owner's recordings has
// held it, the first listing that holds other recordings but not this one forgets it. An empty
// listing forgets nothing, because a cache just cleared or not yet pulled lists nothing either. A
// run the service never lists is forgotten only when the owner's list outgrows its bound. Reads the
// defaults afresh on every call. Main thread only.
class DiscardedRecordingStore {
public:
    static constexpr char kKey[] = "discardedTooShortRecordings";
    // Discards are rare; the bound only keeps runs the service never listed from piling up.
    static constexpr qsizetype kMaximumPerOwner = 100;

    // Not owned: the composition root keeps the defaults alive longer than this store.
    explicit DiscardedRecordingStore(UserDefaults& defaults);

    // Every account's discarded ids.
    QSet<QUuid> clientIDs() const;
    void add(const QString& ownerID, const QUuid& clientID);
    // `listed` is the owner's listing as it stands now.
    void updateListing(const QString& ownerID, const QSet<QUuid>& listed);

private:
    UserDefaults& defaults_;
};

} // namespace corvel
