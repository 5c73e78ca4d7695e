#pragma once

#include "ui/design/ThemeColor.h"

#include <QString>
#include <QWidget>

namespace corvel {

// A small status capsule 24 high: an optional symbol and the title (shown as given) in Inter Medium 11,
// both in `tint`, on `tint` at 10 % with a `tint` outline at 16 %. Main thread.
class CorvelStatusPill : public QWidget {
    Q_OBJECT

public:
    CorvelStatusPill(const QString& title, const QString& symbolName, ThemeColor tint,
                     QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal symbolSide() const;

    QString title_;
    QString symbolName_;
    ThemeColor tint_;
};

} // namespace corvel
