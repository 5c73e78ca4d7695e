#pragma once

#include "ui/design/ThemeColor.h"

#include <QString>
#include <QWidget>

namespace corvel {

// The design system's one status capsule: an optional symbol and the title (shown as given), both in
// `tint`, on a capsule of `tint` at low opacity. Its looks:
// - `pill`: Inter Medium 11, 24 high, 8 in from each end, the capsule at 10 % with a `tint` outline at
//   16 % (a recording or quota status);
// - `badge`: Inter SemiBold 11, 10 in from each end and 6 above and below, the capsule at 12 % with no
//   outline (a pending meeting's state);
// - `symbolBadge`: the badge's symbol alone, centred in a 24 x 24 circle.
// It reacts to no pointer or key. Main thread.
class CorvelStatusPill : public QWidget {
    Q_OBJECT

public:
    enum class Look { pill, badge, symbolBadge };

    static constexpr int kPillHeight = 24;
    static constexpr int kPillPadding = 8;
    static constexpr int kBadgeHorizontalPadding = 10;
    static constexpr int kBadgeVerticalPadding = 6;
    static constexpr int kSymbolBadgeSide = 24;
    static constexpr int kSpacing = 5;

    // A `pill`.
    CorvelStatusPill(const QString& title, const QString& symbolName, ThemeColor tint,
                     QWidget* parent = nullptr);
    CorvelStatusPill(Look look, const QString& title, const QString& symbolName, ThemeColor tint,
                     QWidget* parent = nullptr);

    Look look() const { return look_; }
    QString title() const { return title_; }
    void setTitle(const QString& title);
    void setContent(const QString& title, const QString& symbolName, ThemeColor tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal symbolSide() const;
    int horizontalPadding() const;

    Look look_;
    QString title_;
    QString symbolName_;
    ThemeColor tint_;
};

} // namespace corvel
