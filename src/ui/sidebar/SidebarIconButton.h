#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

#include <optional>

namespace corvel {

class DesktopReduceMotion;

// A 28 x 28 header button of the sidebar: a symbol in the sidebar's muted colour and, when given,
// a small dot at its top-trailing corner (the bell's unread mark). The dot fades in and out over
// 0.18 s, growing from half its size unless the desktop asks for less motion. The label is the
// tooltip and the accessible name. Main thread.
class SidebarIconButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSide = 28;
    static constexpr int kDotSide = 7;
    static constexpr int kDotMs = 180;
    static constexpr qreal kDotStartScale = 0.5;

    SidebarIconButton(const QString& symbol, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    // Whether the desktop asks for less motion; not owned, may be null (full motion).
    void setMotion(const DesktopReduceMotion* motion) { motion_ = motion; }
    // The dot's fill, none for no dot.
    void setDot(std::optional<QColor> color);
    const std::optional<QColor>& dot() const { return dot_; }
    // How the dot is drawn now: its opacity (0 once gone) and its scale about its centre.
    qreal dotOpacity() const { return dotProgress_; }
    qreal dotScale() const;
    bool isDotEasing() const { return dotAnimation_.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    bool reducesMotion() const;

    QString symbol_;
    std::optional<QColor> dot_;
    // The fill still drawn while a removed dot fades out.
    QColor shownDot_;
    const DesktopReduceMotion* motion_ = nullptr;
    // Whether the running fade also scales: decided when it starts.
    bool dotScales_ = true;
    qreal dotProgress_ = 0;
    QVariantAnimation dotAnimation_;
};

} // namespace corvel
