/*
 * Builds ready-worded notices for events in the app and converts notices to and from JSON objects.
 * Each factory resolves its texts, chooses a deduplication key and leaves the assembly to
 * makeNotice, which adds a fresh id. The key decides how repeats behave in AppNoticeCenter: a
 * fixed key lets a later notice take the place of an earlier one, while a key ending in a new UUID
 * keeps every occurrence apart. Reading is strict, so one bad value rejects the whole notice.
 */
#include "notices/AppNotice.h"

#include "foundation/UserDefaults.h"
#include "notices/LocalizedText.h"

#include "foundation/ReferenceDate.h"
#include "foundation/Text.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>

namespace corvel {

namespace {

// A missing key yields an undefined value, so absence and a wrong type both end as none. An empty
// string counts as present.
std::optional<QString> stringValue(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

// JSON numbers arrive as doubles. 3.5 is refused because truncation changes it, and the bound of
// 1.0e9 keeps the cast within a 32-bit int, where a larger double would be undefined behaviour.
std::optional<int> integerValue(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (std::trunc(number) != number || std::fabs(number) > 1.0e9) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

// Reads the number that toJson writes through referenceDate::seconds; a date given as text is
// refused.
std::optional<QDateTime> dateFromJson(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    return referenceDate::instant(value.toDouble());
}

// Leaves expiresAt unset, so a notice from the factories stays live until it is resolved or
// replaced, unless the caller sets an expiry. The id is new on each call, so two notices for the
// same event differ under operator== even when all their texts match.
AppNotice makeNotice(QString key, AppNoticeCategory category, AppNoticePriority priority, QString title,
                     QString message, QDateTime createdAt, std::set<AppNoticeDeliveryChannel> channels,
                     std::optional<QString> noteID, bool filesInInbox) {
    AppNotice notice;
    notice.id = QUuid::createUuid();
    notice.deduplicationKey = std::move(key);
    notice.category = category;
    notice.priority = priority;
    notice.title = std::move(title);
    notice.message = std::move(message);
    notice.createdAt = std::move(createdAt);
    notice.deliveryChannels = std::move(channels);
    notice.noteID = std::move(noteID);
    notice.filesInInbox = filesInInbox;
    return notice;
}

} // namespace

// Ignores id, dates, channels, note id and the inbox flag. AppNoticeCenter::publish relies on
// this: a repeat that differs only in those fields leaves the earlier notice in place. A new field
// that the user reads has to be compared here too.
bool AppNotice::hasSameContent(const AppNotice& other) const {
    return deduplicationKey == other.deduplicationKey && category == other.category &&
           priority == other.priority && title == other.title && message == other.message;
}

QJsonObject AppNotice::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("id"), text::uuidText(id));
    object.insert(QStringLiteral("deduplicationKey"), deduplicationKey);
    object.insert(QStringLiteral("category"), rawValue(category));
    object.insert(QStringLiteral("priority"), rawValue(priority));
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("message"), message);
    object.insert(QStringLiteral("createdAt"), referenceDate::seconds(createdAt));
    // Optional values are left out when unset, not written as null; fromJson takes either form as
    // unset.
    if (expiresAt) {
        object.insert(QStringLiteral("expiresAt"), referenceDate::seconds(*expiresAt));
    }
    QJsonArray channels;
    // The set has a fixed order and no duplicates, so equal channel sets give equal arrays.
    for (const AppNoticeDeliveryChannel channel : deliveryChannels) {
        channels.append(rawValue(channel));
    }
    object.insert(QStringLiteral("deliveryChannels"), channels);
    if (noteID) {
        object.insert(QStringLiteral("noteID"), *noteID);
    }
    object.insert(QStringLiteral("filesInInbox"), filesInInbox);
    return object;
}

std::optional<AppNotice> AppNotice::fromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    AppNotice notice;

    const auto idText = stringValue(object, QStringLiteral("id"));
    const auto id = idText ? text::parseUUID(*idText) : std::nullopt;
    const auto key = stringValue(object, QStringLiteral("deduplicationKey"));
    const auto categoryText = stringValue(object, QStringLiteral("category"));
    const auto category = categoryText ? appNoticeCategoryFromRawValue(*categoryText) : std::nullopt;
    const auto priorityNumber = integerValue(object.value(QStringLiteral("priority")));
    const auto priority = priorityNumber ? appNoticePriorityFromRawValue(*priorityNumber) : std::nullopt;
    const auto title = stringValue(object, QStringLiteral("title"));
    const auto message = stringValue(object, QStringLiteral("message"));
    const auto createdAt = dateFromJson(object.value(QStringLiteral("createdAt")));
    const QJsonValue filesInInbox = object.value(QStringLiteral("filesInInbox"));
    const QJsonValue channels = object.value(QStringLiteral("deliveryChannels"));
    // All required values are checked together before any is dereferenced below. A category or
    // priority that is not in the vocabulary has become none by now and fails here like a missing
    // key.
    if (!id || !key || !category || !priority || !title || !message || !createdAt || !filesInInbox.isBool() ||
        !channels.isArray()) {
        return std::nullopt;
    }
    // An empty array is valid, since noteReady and callNotRecorded start without channels. One
    // unknown channel rejects the whole notice instead of being skipped; a repeated one collapses
    // in the set.
    for (const QJsonValue& channelValue : channels.toArray()) {
        const auto channel = channelValue.isString()
                                 ? appNoticeDeliveryChannelFromRawValue(channelValue.toString())
                                 : std::nullopt;
        if (!channel) {
            return std::nullopt;
        }
        notice.deliveryChannels.insert(*channel);
    }
    if (object.contains(QStringLiteral("expiresAt"))) {
        const QJsonValue expires = object.value(QStringLiteral("expiresAt"));
        // Null means no expiry, the same as an absent key, but any other value that is not a
        // number rejects the notice.
        if (!expires.isNull()) {
            const auto expiresAt = dateFromJson(expires);
            if (!expiresAt) {
                return std::nullopt;
            }
            notice.expiresAt = expiresAt;
        }
    }
    if (object.contains(QStringLiteral("noteID"))) {
        const QJsonValue note = object.value(QStringLiteral("noteID"));
        if (!note.isNull()) {
            if (!note.isString()) {
                return std::nullopt;
            }
            notice.noteID = note.toString();
        }
    }
    notice.id = *id;
    notice.deduplicationKey = *key;
    notice.category = *category;
    notice.priority = *priority;
    notice.title = *title;
    notice.message = *message;
    notice.createdAt = *createdAt;
    notice.filesInInbox = filesInInbox.toBool();
    return notice;
}

AppNotice AppNotice::updateAdvisory(const UserDefaults& defaults,
                                    const std::optional<QString>& minimumVersion,
                                    const QDateTime& createdAt) {
    // Each minimum version has its own key: "2.4.0" gives "update-advisory-2.4.0", and no version
    // gives "update-advisory-unknown". Repeating the advisory for one version therefore adds no
    // second notice, while a higher minimum appears beside the old one until that is resolved.
    const QString key =
        QStringLiteral("update-advisory-") + minimumVersion.value_or(QStringLiteral("unknown"));
    const QString message =
        minimumVersion
            ? localizedFormat(defaults, QStringLiteral("update_advisory_message_version"), {*minimumVersion})
            : localizedText(defaults, QStringLiteral("update_advisory_message"));
    return makeNotice(key, AppNoticeCategory::updateAdvisory, AppNoticePriority::actionable,
                      localizedText(defaults, QStringLiteral("update_advisory_title")), message, createdAt,
                      {AppNoticeDeliveryChannel::menuBar}, std::nullopt, true);
}

// The key holds the app's bundle id, so there is one live prompt per app. Detecting the same app
// again with unchanged texts keeps the first prompt and its time. The creation time is the moment
// of detection, and the prompt is not filed in the inbox because it only matters while the meeting
// can still be recorded.
AppNotice AppNotice::meetingDetected(const UserDefaults& defaults, const MeetingDetectionPrompt& prompt) {
    return makeNotice(QStringLiteral("meeting-detected:") + prompt.app.bundleID,
                      AppNoticeCategory::meetingDetected, AppNoticePriority::actionable,
                      localizedText(defaults, QStringLiteral("meeting_detection_prompt_title")),
                      prompt.app.displayName, prompt.detectedAt,
                      {AppNoticeDeliveryChannel::menuBar, AppNoticeDeliveryChannel::menuBarIcon,
                       AppNoticeDeliveryChannel::floatingPrompt},
                      std::nullopt, false);
}

AppNotice AppNotice::callNotRecorded(const UserDefaults& defaults, const MeetingDetectionPrompt& prompt,
                                     const QDateTime& createdAt) {
    // A fresh UUID keeps two missed calls in the same app as two entries; a key made from the app
    // would let the second replace the first.
    const QString key = QStringLiteral("call-not-recorded-") + text::uuidText(QUuid::createUuid());
    const QString messageKey = prompt.app.kind == MeetingDetectionAppKind::browser
                                   ? QStringLiteral("notification_call_not_recorded_browser")
                                   : QStringLiteral("notification_call_not_recorded");
    // The time shown is that of detection, not of `createdAt`. A call detected at 13:05 UTC reads
    // 15:05 for a user at UTC+2 with a 24-hour format. The format follows the system locale, while
    // the sentence around it follows the language in `defaults`.
    const QString time =
        QLocale::system().toString(prompt.detectedAt.toLocalTime().time(), QLocale::ShortFormat);
    return makeNotice(key, AppNoticeCategory::callNotRecorded, AppNoticePriority::informational,
                      localizedText(defaults, QStringLiteral("notification_call_not_recorded_title")),
                      localizedFormat(defaults, messageKey, {prompt.app.displayName, time}), createdAt, {},
                      std::nullopt, true);
}

// The key is fixed, so there is at most one such notice: a stop with another message replaces the
// earlier one, in the inbox too, and the same message published again while the first is live
// changes nothing.
AppNotice AppNotice::recordingStopped(const UserDefaults& defaults, const QString& stopMessage,
                                      const QDateTime& createdAt) {
    return makeNotice(QStringLiteral("recording-stopped"), AppNoticeCategory::recordingStopped,
                      AppNoticePriority::actionable,
                      localizedText(defaults, QStringLiteral("recording_stopped_title")), stopMessage,
                      createdAt, {AppNoticeDeliveryChannel::menuBar}, std::nullopt, true);
}

AppNotice AppNotice::noteReady(const UserDefaults& defaults, const std::optional<QString>& title,
                               const std::optional<QString>& noteID, const QDateTime& createdAt) {
    const QString key = QStringLiteral("note-ready-") + text::uuidText(QUuid::createUuid());
    // The note's title is the message; the general text steps in when trimmedNonEmpty yields
    // nothing, as for a note without a title.
    const QString message = text::trimmedNonEmpty(title).value_or(
        localizedText(defaults, QStringLiteral("notification_note_ready_body")));
    // No channel is set, so the notice is found in the inbox, where `noteID` tells which note it
    // belongs to.
    return makeNotice(key, AppNoticeCategory::noteReady, AppNoticePriority::informational,
                      localizedText(defaults, QStringLiteral("notification_note_ready_title")), message,
                      createdAt, {}, noteID, true);
}

} // namespace corvel
