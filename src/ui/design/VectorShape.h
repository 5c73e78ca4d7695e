#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace corvel {

// Artwork kept as path text in a view box: parsed once, then fitted into whatever rectangle it is
// drawn in. A value; main thread or any one thread at a time.
class VectorShape {
public:
    VectorShape(QString data, QSizeF viewBox);

    const QString& data() const { return data_; }
    QSizeF viewBox() const { return viewBox_; }
    QPainterPath path(const QRectF& rect) const;

private:
    QString data_;
    QSizeF viewBox_;
    QPainterPath artwork_;
};

} // namespace corvel
