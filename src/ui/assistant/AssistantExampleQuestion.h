#pragma once

#include <QAbstractButton>

class QLabel;

namespace corvel {

class DesktopReduceMotion;
class EasedProgress;

// One example question of the empty history: an arrow and the question, brighter with a raised fill
// under the pointer and an accent ring under keyboard focus; its whole row is the click target. Its
// text wraps and is never cut. The hover colours fade in and out over 0.1 s, at once under reduce
// motion. Main thread.
class AssistantExampleQuestion : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHoverFadeMs = 100;

    // `motion` (may be null: no fading) outlives the row.
    AssistantExampleQuestion(const QString& text, const DesktopReduceMotion* motion,
                             QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }
    // How far the hover colours are shown, 0...1.
    qreal hoverAmount() const;
    bool isFading() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void applyColors();

    QLabel* label_;
    const DesktopReduceMotion* motion_;
    EasedProgress* hover_;
    bool hovered_ = false;
};

} // namespace corvel
