#pragma once

#include "notices/AppNoticeCategory.h"
#include "notices/AppNoticeDeliveryChannel.h"
#include "notices/AppNoticePriority.h"
#include "notices/MeetingDetectionPrompt.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>
#include <set>

namespace corvel {
class UserDefaults;
}

namespace corvel {

// A short, already-worded in-app message. Title and message are resolved when
// the notice is built, so it keeps its wording across language changes and
// restarts (the inbox file stores texts, not keys).
struct AppNotice {
    QUuid id;
    QString deduplicationKey;
    AppNoticeCategory category = AppNoticeCategory::recordingNotice;
    AppNoticePriority priority = AppNoticePriority::informational;
    QString title;
    QString message;
    QDateTime createdAt;
    std::optional<QDateTime> expiresAt;
    std::set<AppNoticeDeliveryChannel> deliveryChannels;
    std::optional<QString> noteID;
    bool filesInInbox = false;

    // Whether a re-publication would change nothing the user reads.
    bool hasSameContent(const AppNotice& other) const;

    QJsonObject toJson() const;
    // None when a required key is missing, a value has the wrong JSON type or
    // a category, priority or channel is outside the vocabulary.
    static std::optional<AppNotice> fromJson(const QJsonValue& value);

    // The factories resolve their texts in the language current in `defaults`.
    static AppNotice updateAdvisory(const UserDefaults& defaults,
                                    const std::optional<QString>& minimumVersion, const QDateTime& createdAt);
    static AppNotice meetingDetected(const UserDefaults& defaults, const MeetingDetectionPrompt& prompt);
    static AppNotice callNotRecorded(const UserDefaults& defaults, const MeetingDetectionPrompt& prompt,
                                     const QDateTime& createdAt);
    // `stopMessage` is the stop notice's own, already localised message.
    static AppNotice recordingStopped(const UserDefaults& defaults, const QString& stopMessage,
                                      const QDateTime& createdAt);
    static AppNotice noteReady(const UserDefaults& defaults, const std::optional<QString>& title,
                               const std::optional<QString>& noteID, const QDateTime& createdAt);

    friend bool operator==(const AppNotice&, const AppNotice&) = default;
};

} // namespace corvel
