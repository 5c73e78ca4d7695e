#pragma once

#include "ui/design/CorvelProductIconName.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"

#include <QAbstractButton>
#include <QString>

#include <optional>

class QTimer;

namespace corvel {

// A clickable row of the tray panel: a leading mark (a symbol, a product icon or a turning progress
// mark), one line of text and the whole padded row as its hit area. The pointer over it fills the row
// with the hover colour and shows the pointing hand; nothing changes while it is pressed. Its
// accessible name is its text unless one is set; its accessible description is the hint. Main thread.
class MenuItemButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Leading {
        enum class Kind { none, symbol, productIcon, progress };
        Kind kind = Kind::none;
        QString symbolName;
        CorvelProductIconName productIconName = CorvelProductIconName::home;
        qreal size = 13;

        static Leading none() { return {}; }
        static Leading symbol(QString name) { return {Kind::symbol, std::move(name), {}, 13}; }
        static Leading productIcon(CorvelProductIconName name, qreal size) {
            return {Kind::productIcon, {}, name, size};
        }
        static Leading progress() { return {Kind::progress, {}, {}, 12}; }
    };

    static constexpr int kHorizontalPadding = 10;
    static constexpr int kVerticalPadding = 7;
    static constexpr qreal kCornerRadius = 8;
    static constexpr int kLeadingSpacing = 7;
    static constexpr int kLeadingFrame = 14;

    explicit MenuItemButton(Leading leading, QWidget* parent = nullptr);

    // The text drawn (the label itself may be shortened by the caller, the tooltip keeps the whole).
    void setLabel(const QString& text, CorvelTextRole role = CorvelTextRole::title,
                  CorvelTheme::Role color = CorvelTheme::Role::text);
    bool isHovered() const { return hovered_; }
    QColor hoverFill() const;
    bool isProgressTurning() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void paintLeading(QPainter& painter, const QRectF& frame, const QColor& color) const;
    bool hasLeading() const { return leading_.kind != Leading::Kind::none; }

    Leading leading_;
    CorvelTheme::Role textColor_ = CorvelTheme::Role::text;
    bool hovered_ = false;
    int progressAngle_ = 0;
    QTimer* progressTimer_ = nullptr;
};

} // namespace corvel
