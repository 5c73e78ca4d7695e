#pragma once

#include <QString>

#include <optional>

namespace corvel {

// What a click on a system notification, or on one of its buttons, asks for.
class SystemNotificationAction {
public:
    enum class Kind {
        openNote,
        startRecording,
        dismissMeetingPrompt,
        stopRecording,
        keepRecording,
        openMeetingDetected,
        openMeetingEnded,
        startNewRecording,
        openRecordingStopped,
        openHome,
    };

    static SystemNotificationAction openNote(QString id, QString ownerID);
    static SystemNotificationAction make(Kind kind); // any kind without payload

    // The action of a response; none when the response asks for nothing.
    static std::optional<SystemNotificationAction> resolve(const QString& actionIdentifier,
                                                           const QString& categoryIdentifier,
                                                           const std::optional<QString>& noteID,
                                                           const std::optional<QString>& ownerID);

    Kind kind() const { return kind_; }
    // Payload of openNote; empty for the other kinds.
    const QString& noteID() const { return noteID_; }
    const QString& ownerID() const { return ownerID_; }

    friend bool operator==(const SystemNotificationAction&, const SystemNotificationAction&) = default;

private:
    SystemNotificationAction(Kind kind, QString noteID, QString ownerID);

    Kind kind_;
    QString noteID_;
    QString ownerID_;
};

} // namespace corvel
