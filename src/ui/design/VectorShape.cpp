/*
 * Parses the path text once, at construction, so path() only maps the kept outline through a fresh
 * fit for each rectangle.
 */
#include "ui/design/VectorShape.h"

#include "ui/design/VectorPath.h"

#include <QTransform>

namespace corvel {

// artwork_ has to stay declared after data_, because it is parsed from the member the text was
// moved into.
VectorShape::VectorShape(QString data, QSizeF viewBox)
    : data_(std::move(data))
    , viewBox_(viewBox)
    , artwork_(VectorPath::parse(data_)) {}

QPainterPath VectorShape::path(const QRectF& rect) const {
    if (!(viewBox_.width() > 0) || !(viewBox_.height() > 0)) {
        return {};
    }
    return VectorPath::fit(viewBox_, rect).map(artwork_);
}

} // namespace corvel
