/*
 * Keeps two collections behind one QObject: a list of live notices, and an inbox list with a set
 * of unread ids for the current owner. Callers change them through the public slots-like methods
 * and read them through getters. The signals carry no data, so a receiver has to read the
 * collection again. Clock, inbox limit and inbox store come in through the constructor.
 */
#pragma once

#include "notices/AppNotice.h"
#include "notices/AppNoticeInboxPersisting.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

// The one in-app notice hub: live notices per delivery channel, and the
// signed-in account's inbox with its unread set. Main thread only.
class AppNoticeCenter : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kDefaultInboxLimit = 30;

    // A limit below 1 is raised to 1. Without a store the inbox lives in memory.
    explicit AppNoticeCenter(Clock now = {}, int inboxLimit = kDefaultInboxLimit,
                             std::shared_ptr<AppNoticeInboxPersisting> inboxStore = {},
                             QObject* parent = nullptr);

    // These getters return references to the members, so a caller that needs the earlier content
    // after a change has to copy it first.
    const QList<AppNotice>& notices() const { return notices_; }
    const QList<AppNotice>& inboxNotices() const { return inboxNotices_; }
    const QSet<QUuid>& unreadNoticeIDs() const { return unreadNoticeIDs_; }
    const std::optional<QString>& inboxOwnerID() const { return inboxOwnerID_; }
    int inboxLimit() const { return inboxLimit_; }

    void publish(const AppNotice& notice);
    void resolve(const QString& deduplicationKey);
    void resolve(AppNoticeCategory category);
    void setDelivery(AppNoticeDeliveryChannel channel, bool enabled, const QString& deduplicationKey);
    QList<AppNotice> deliveredNotices(AppNoticeDeliveryChannel channel) const;

    void publishToInbox(const AppNotice& notice);
    void markInboxRead();
    void clearInbox();
    bool unreadNeedsAttention() const;
    void attachInbox(const std::optional<QString>& ownerID);

Q_SIGNALS:
    void noticesChanged();
    void inboxNoticesChanged();
    void unreadNoticeIDsChanged();

private:
    static bool hasExpired(const AppNotice& notice, const QDateTime& instant);
    void setNotices(QList<AppNotice> notices);
    void setInbox(QList<AppNotice> notices, QSet<QUuid> unread);
    void persistInbox();

    // The constructor's default argument is an empty std::function, and calling an empty one
    // throws, so a usable clock must be in place before any call.
    Clock now_;
    int inboxLimit_;
    // Shared ownership keeps the store alive as long as this object; the pointer is null when no
    // store was given.
    std::shared_ptr<AppNoticeInboxPersisting> inboxStore_;
    QList<AppNotice> notices_;
    QList<AppNotice> inboxNotices_;
    QSet<QUuid> unreadNoticeIDs_;
    std::optional<QString> inboxOwnerID_;
};

} // namespace corvel
