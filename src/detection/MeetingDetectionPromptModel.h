#pragma once

#include "notices/MeetingDetectionPrompt.h"

#include <QObject>
#include <QString>

#include <optional>

namespace corvel {

class AppNoticeCenter;
class UserDefaults;

// The one meeting-detected prompt on offer, mirrored as a notice in the shared notice centre for the
// menu bar and the floating prompt. When the call ends unanswered it files a call-not-recorded
// notice into the inbox of the account that was signed in when the prompt appeared, and of no
// other. The shell's window requests are direct signals that read `activePrompt`. Main thread only.
class MeetingDetectionPromptModel : public QObject {
    Q_OBJECT

public:
    // Not owned: the composition root keeps the notice centre and the defaults (the language of
    // the texts) alive longer than this model.
    MeetingDetectionPromptModel(AppNoticeCenter& noticeCenter, const UserDefaults& defaults,
                                QObject* parent = nullptr);

    const std::optional<MeetingDetectionPrompt>& activePrompt() const { return activePrompt_; }

    // Makes `prompt` the active one, replacing another; nothing when it already is.
    void present(const MeetingDetectionPrompt& prompt);
    // Removes the active prompt and asks the shell to close its window; nothing without one.
    void clear();
    // The call ended unanswered: files the missed-call notice (same owner only), then clears.
    void withdrawUnanswered(const QDateTime& at);

Q_SIGNALS:
    void activePromptChanged();
    // For the shell's prompt window. Presentation is asked with the prompt and its notice in place;
    // dismissal while `activePrompt` still holds the prompt being removed.
    void windowPresentationRequested();
    void windowDismissalRequested();

private:
    static QString noticeKey(const MeetingDetectionPrompt& prompt);

    AppNoticeCenter& noticeCenter_;
    const UserDefaults& defaults_;
    std::optional<MeetingDetectionPrompt> activePrompt_;
    std::optional<QString> activePromptOwnerID_;
};

} // namespace corvel
