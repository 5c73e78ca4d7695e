#pragma once

#include "ui/onboarding/AuthFormMessage.h"

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace corvel {

class AuthBanner;
class CorvelLinkButton;
class CorvelPillButton;

// The status block under the inputs of the sign-in screens: the busy indicator or one banner, then
// (where the screen has them) the device identity recovery block and the cancel link of a provider
// sign-in. Shows what it is given; every press goes out as a signal. Main thread.
class AuthFormStatusArea : public QWidget {
    Q_OBJECT

public:
    struct State {
        AuthFormMessage message = AuthFormMessage::none;
        QString messageText;
        bool showsRecovery = false;
        bool recoveryEnabled = true;
        bool showsCancel = false;
    };
    struct Texts {
        QString useNewDevice;
        QString useNewDeviceDetail;
        QString cancel;
    };

    // `withExtras` false: the message line only (the verification screen).
    AuthFormStatusArea(bool withExtras, QWidget* parent = nullptr);

    void apply(const State& state, const Texts& texts);

    QProgressBar* busyIndicator() const { return busy_; }
    AuthBanner* banner() const { return banner_; }
    CorvelPillButton* recoveryButton() const { return recoveryButton_; }
    CorvelLinkButton* cancelLink() const { return cancel_; }

Q_SIGNALS:
    void useNewDeviceRequested();
    void cancelRequested();

private:
    QProgressBar* busy_;
    AuthBanner* banner_;
    QWidget* recovery_ = nullptr;
    CorvelPillButton* recoveryButton_ = nullptr;
    QLabel* recoveryDetail_ = nullptr;
    CorvelLinkButton* cancel_ = nullptr;
};

} // namespace corvel
