#pragma once

#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace corvel {

// A 28 x 28 header button of the sidebar: a symbol in the sidebar's muted colour and, when given,
// a small dot at its top-trailing corner (the bell's unread mark). The label is the tooltip and the
// accessible name. Main thread.
class SidebarIconButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSide = 28;
    static constexpr int kDotSide = 7;

    SidebarIconButton(const QString& symbol, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    // The dot's fill, none for no dot.
    void setDot(std::optional<QColor> color);
    const std::optional<QColor>& dot() const { return dot_; }

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    QString symbol_;
    std::optional<QColor> dot_;
};

} // namespace corvel
