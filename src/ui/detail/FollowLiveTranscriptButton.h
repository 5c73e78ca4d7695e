#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace corvel {

class DesktopReduceMotion;
class UserDefaults;

// The floating "back to live" button over a live transcript the reader scrolled away from: a small
// raised, bordered capsule with a soft shadow. It fades in and out over 0.18 s (at once when the
// desktop asks to reduce motion) and takes no room while hidden. Its spoken name and tooltip say that
// it follows the live transcript. Reached with Tab (an accent ring shows the focus). Main thread.
class FollowLiveTranscriptButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kFadeMs = 180;
    static constexpr qreal kPaddingX = 12;
    static constexpr qreal kPaddingY = 8;
    static constexpr qreal kRadius = 8;
    // Room around the capsule for its shadow (8 blur, 4 down).
    static constexpr int kShadowMargin = 8;
    static constexpr int kShadowOffset = 4;

    // `defaults` outlives the button; `motion` may be null.
    FollowLiveTranscriptButton(const UserDefaults& defaults, const DesktopReduceMotion* motion,
                               QWidget* parent = nullptr);

    // Fades the button in or out.
    void setShown(bool shown);
    bool isShown() const { return shown_; }
    qreal opacity() const { return opacity_; }
    // The capsule, without the shadow's margin.
    QRectF capsule() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    const DesktopReduceMotion* motion_;
    QVariantAnimation* fade_;
    bool shown_ = false;
    qreal opacity_ = 0;
};

} // namespace corvel
