#pragma once

#include "recording/RecordingError.h"
#include "ui/design/CorvelBannerFrame.h"

#include <optional>

class QLabel;

namespace corvel {

class CorvelButton;
class UserDefaults;

// A recording step that failed: the message in the error colour, the recovery suggestion when the
// error has one, then the recovery action's button, retry when the step may be repeated, and dismiss,
// the buttons continuing on a second line when they do not fit one. Texts follow the app language.
// Main thread.
class RecordingErrorMenuBanner : public CorvelBannerFrame {
    Q_OBJECT

public:
    RecordingErrorMenuBanner(const UserDefaults& defaults, QWidget* parent = nullptr);

    void setError(const QString& message, const std::optional<RecordingError>& error);
    const std::optional<RecordingError>& error() const { return error_; }
    void retranslate();

    QLabel* message() const { return message_; }
    QLabel* suggestion() const { return suggestion_; }
    CorvelButton* recoveryButton() const { return recovery_; }
    CorvelButton* retryButton() const { return retry_; }
    CorvelButton* dismissButton() const { return dismiss_; }

Q_SIGNALS:
    void recoveryRequested(const corvel::RecoveryAction& action);
    void retryRequested();
    void dismissRequested();

private:
    const UserDefaults& defaults_;
    std::optional<RecordingError> error_;
    QLabel* message_;
    QLabel* suggestion_;
    CorvelButton* recovery_;
    CorvelButton* retry_;
    CorvelButton* dismiss_;
};

} // namespace corvel
