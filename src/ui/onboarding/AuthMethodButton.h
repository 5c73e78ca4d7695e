#pragma once

#include "account/SignInMethod.h"
#include "ui/design/CorvelPillButton.h"

#include <QString>

namespace corvel {

// One button of the sign-in method chooser: a secondary pill with the method's mark 9 points before
// its title (the Google mark, the envelope for e-mail; Apple's is text only) and, for the method used
// last time, a small accent capsule in its top trailing corner. The badge's text is also the button's
// accessible description, so it is read with the button. Main thread.
class AuthMethodButton : public CorvelPillButton {
    Q_OBJECT

public:
    static constexpr int kIconSpacing = 9;
    static constexpr int kBadgeHeight = 22;
    static constexpr int kBadgeInset = 9;

    explicit AuthMethodButton(SignInMethod method, QWidget* parent = nullptr);

    SignInMethod method() const { return method_; }
    // An empty text: not the last-used method.
    void setLastUsedText(const QString& text);
    const QString& lastUsedText() const { return lastUsed_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal iconSize() const;

    SignInMethod method_;
    QString lastUsed_;
};

} // namespace corvel
