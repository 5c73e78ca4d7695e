/*
 * Keeps two lists: live notices, addressed by deduplication key and handed out by channel, and a
 * bounded inbox with the ids still unread. Publishing updates the live list first and then, for
 * notices that ask for it, the inbox; resolving touches only the live list. Changes go through two
 * setters that signal real differences only. Inbox changes are then saved for the attached owner,
 * and stay in memory while there is none.
 */
#include "notices/AppNoticeCenter.h"

#include "foundation/Text.h"

#include <algorithm>
#include <utility>

namespace corvel {

// An empty clock falls back to the current UTC time. A limit of 0 or below becomes 1, so trimming
// never gets a negative size and the newest entry always fits.
AppNoticeCenter::AppNoticeCenter(Clock now, int inboxLimit,
                                 std::shared_ptr<AppNoticeInboxPersisting> inboxStore, QObject* parent)
    : QObject(parent)
    , now_(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , inboxLimit_(std::max(1, inboxLimit))
    , inboxStore_(std::move(inboxStore)) {}

// The expiry instant itself already counts as expired.
bool AppNoticeCenter::hasExpired(const AppNotice& notice, const QDateTime& instant) {
    return notice.expiresAt && *notice.expiresAt <= instant;
}

void AppNoticeCenter::setNotices(QList<AppNotice> notices) {
    if (notices == notices_) {
        return;
    }
    notices_ = std::move(notices);
    Q_EMIT noticesChanged();
}

// The notices are stored and signalled before the unread ids, so a slot on the first signal still
// reads the previous ids.
void AppNoticeCenter::setInbox(QList<AppNotice> notices, QSet<QUuid> unread) {
    if (notices != inboxNotices_) {
        inboxNotices_ = std::move(notices);
        Q_EMIT inboxNoticesChanged();
    }
    if (unread != unreadNoticeIDs_) {
        unreadNoticeIDs_ = std::move(unread);
        Q_EMIT unreadNoticeIDsChanged();
    }
}

void AppNoticeCenter::publish(const AppNotice& notice) {
    const QDateTime instant = now_();
    QList<AppNotice> live;
    live.reserve(notices_.size() + 1);
    // Expired notices go first; otherwise one with the same key and texts would swallow the new
    // notice.
    for (const AppNotice& existing : std::as_const(notices_)) {
        if (!hasExpired(existing, instant)) {
            live.append(existing);
        }
    }
    const auto found = std::find_if(live.begin(), live.end(), [&](const AppNotice& existing) {
        return existing.deduplicationKey == notice.deduplicationKey;
    });
    if (found == live.end()) {
        live.append(notice);
    } else if (found->hasSameContent(notice)) {
        // The earlier notice keeps its id and date, and the inbox is skipped, so an entry already
        // read does not turn unread again. The list is still set because expired notices may have
        // dropped out.
        setNotices(std::move(live));
        return;
    } else {
        *found = notice;
    }
    setNotices(std::move(live));
    if (notice.filesInInbox) {
        publishToInbox(notice);
    }
}

// The inbox keeps its copy, as a record of what has happened.
void AppNoticeCenter::resolve(const QString& deduplicationKey) {
    QList<AppNotice> kept = notices_;
    kept.removeIf([&](const AppNotice& notice) { return notice.deduplicationKey == deduplicationKey; });
    setNotices(std::move(kept));
}

void AppNoticeCenter::resolve(AppNoticeCategory category) {
    QList<AppNotice> kept = notices_;
    kept.removeIf([&](const AppNotice& notice) { return notice.category == category; });
    setNotices(std::move(kept));
}

void AppNoticeCenter::setDelivery(AppNoticeDeliveryChannel channel, bool enabled,
                                  const QString& deduplicationKey) {
    QList<AppNotice> changed = notices_;
    const auto found = std::find_if(changed.begin(), changed.end(), [&](const AppNotice& notice) {
        return notice.deduplicationKey == deduplicationKey;
    });
    if (found == changed.end()) {
        return;
    }
    if (enabled) {
        found->deliveryChannels.insert(channel);
    } else {
        found->deliveryChannels.erase(channel);
    }
    // Enabling a channel that is already on leaves the list equal, so no signal follows.
    setNotices(std::move(changed));
}

QList<AppNotice> AppNoticeCenter::deliveredNotices(AppNoticeDeliveryChannel channel) const {
    const QDateTime instant = now_();
    QList<AppNotice> delivered;
    for (const AppNotice& notice : notices_) {
        if (notice.deliveryChannels.contains(channel) && !hasExpired(notice, instant)) {
            delivered.append(notice);
        }
    }
    // Higher priority comes first, then the newer notice; full ties keep their order of
    // publication.
    std::stable_sort(delivered.begin(), delivered.end(), [](const AppNotice& a, const AppNotice& b) {
        if (a.priority != b.priority) {
            return rawValue(a.priority) > rawValue(b.priority);
        }
        return a.createdAt > b.createdAt;
    });
    return delivered;
}

void AppNoticeCenter::publishToInbox(const AppNotice& notice) {
    QList<AppNotice> inbox = inboxNotices_;
    QSet<QUuid> unread = unreadNoticeIDs_;
    const auto found = std::find_if(inbox.begin(), inbox.end(), [&](const AppNotice& existing) {
        return existing.deduplicationKey == notice.deduplicationKey;
    });
    if (found != inbox.end()) {
        // The replacement has its own id, so the old one must leave the unread set before its
        // entry is erased.
        unread.remove(found->id);
        inbox.erase(found);
    }
    inbox.prepend(notice);
    unread.insert(notice.id);
    if (inbox.size() > inboxLimit_) {
        // The ids are read before the resize discards their entries. With a limit of 3 and 4
        // entries, the one at index 3 goes.
        for (qsizetype i = inboxLimit_; i < inbox.size(); ++i) {
            unread.remove(inbox.at(i).id);
        }
        inbox.resize(inboxLimit_);
    }
    setInbox(std::move(inbox), std::move(unread));
    persistInbox();
}

void AppNoticeCenter::markInboxRead() {
    if (unreadNoticeIDs_.isEmpty()) {
        return;
    }
    setInbox(inboxNotices_, {});
    persistInbox();
}

void AppNoticeCenter::clearInbox() {
    setInbox({}, {});
    persistInbox();
}

// Only an unread failure or stop counts, so markInboxRead ends the state.
bool AppNoticeCenter::unreadNeedsAttention() const {
    return std::any_of(inboxNotices_.cbegin(), inboxNotices_.cend(), [&](const AppNotice& notice) {
        return unreadNoticeIDs_.contains(notice.id) &&
               (notice.category == AppNoticeCategory::recordingFailure ||
                notice.category == AppNoticeCategory::recordingStopped);
    });
}

void AppNoticeCenter::attachInbox(const std::optional<QString>& ownerID) {
    // This also covers none to none, so in the first sign-in branch `ownerID` holds a value and
    // can be dereferenced for the load.
    if (ownerID == inboxOwnerID_) {
        return;
    }
    if (inboxOwnerID_) {
        // Another account (or nobody): nothing of the previous inbox carries over.
        inboxOwnerID_ = ownerID;
        setInbox({}, {});
        if (!ownerID) {
            // With no owner attached this writes nothing, so the stored inbox of the account just
            // left is not overwritten by the empty one.
            persistInbox();
            return;
        }
    } else {
        // First sign-in of this run: notices filed before it join this inbox.
        inboxOwnerID_ = ownerID;
    }
    if (inboxStore_) {
        if (const auto stored = inboxStore_->load(*ownerID)) {
            // Notices in memory come first and win over stored ones with the same id or key. With
            // a limit of 5, 2 in memory and 4 stored, the last stored one is cut.
            QList<AppNotice> merged = inboxNotices_;
            for (const AppNotice& notice : stored->notices) {
                const bool alreadyThere =
                    std::any_of(inboxNotices_.cbegin(), inboxNotices_.cend(), [&](const AppNotice& m) {
                        return m.id == notice.id || m.deduplicationKey == notice.deduplicationKey;
                    });
                if (!alreadyThere) {
                    merged.append(notice);
                }
            }
            if (merged.size() > inboxLimit_) {
                merged.resize(inboxLimit_);
            }
            QSet<QUuid> unread = unreadNoticeIDs_;
            for (const QUuid& id : stored->unreadIDs) {
                unread.insert(id);
            }
            QSet<QUuid> present;
            for (const AppNotice& notice : merged) {
                present.insert(notice.id);
            }
            // Drops unread ids whose notice was a duplicate or fell past the limit.
            unread.intersect(present);
            setInbox(std::move(merged), std::move(unread));
        }
    }
    // Saves even when nothing was stored, so notices filed before sign-in are kept.
    persistInbox();
}

void AppNoticeCenter::persistInbox() {
    if (!inboxOwnerID_ || !inboxStore_) {
        return;
    }
    AppNoticeInboxSnapshot snapshot;
    for (const AppNotice& notice : std::as_const(inboxNotices_)) {
        // Update advisories stay in memory only, so they do not come back from the store after a
        // restart.
        if (notice.category != AppNoticeCategory::updateAdvisory) {
            snapshot.notices.append(notice);
            if (unreadNoticeIDs_.contains(notice.id)) {
                snapshot.unreadIDs.append(notice.id);
            }
        }
    }
    // Sorting by text makes the saved order of ids independent of inbox positions.
    std::sort(snapshot.unreadIDs.begin(), snapshot.unreadIDs.end(),
              [](const QUuid& a, const QUuid& b) { return text::uuidText(a) < text::uuidText(b); });
    inboxStore_->save(snapshot, *inboxOwnerID_);
}

} // namespace corvel
