#pragma once

#include "ui/design/CorvelBannerFrame.h"

class QLabel;

namespace corvel {

class CorvelSymbolView;
class DesktopReduceMotion;

// One short information message (already in the user's language, shown as plain text) after an
// information symbol, wrapping, on the muted banner box. Read as one element holding the message. It
// enters sliding 6 points down into place while fading in, and leaves the same way, unless the desktop
// asks to reduce motion: then it only fades. The host starts those transitions. Main thread.
class TransientNoticeBanner : public CorvelBannerFrame {
    Q_OBJECT

public:
    TransientNoticeBanner(const QString& message, const DesktopReduceMotion& motion,
                          QWidget* parent = nullptr);

    QLabel* message() const { return message_; }
    CorvelSymbolView* icon() const { return icon_; }
    bool movesInTransitions() const;

    QAbstractAnimation* insertion(int durationMs);
    QAbstractAnimation* removal(int durationMs);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const DesktopReduceMotion& motion_;
    CorvelSymbolView* icon_;
    QLabel* message_;
};

} // namespace corvel
