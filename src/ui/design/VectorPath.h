#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QTransform>

#include <optional>

namespace corvel {

// Turns SVG path text (commands M, L, H, V, C, S and Z, absolute and relative) drawn in a view box
// starting at (0, 0) into a path fitted into a rectangle: one uniform scale, centred on the axis with
// room to spare. Bad text gives a partial or empty path, never an error. Pure: any thread.
class VectorPath {
public:
    VectorPath() = delete;

    // Reads numbers and separators (space, comma, line feed, tab) from path text.
    class Scanner {
    public:
        explicit Scanner(QStringView text)
            : text_(text) {}

        // No character other than separators is left.
        bool isAtEnd() const;
        // A decimal number in the C locale (optional sign, digits, at most one point, no exponent).
        // The characters taken stay consumed even when they do not form a number.
        std::optional<double> scanNumber();
        qsizetype index() const { return index_; }
        void setIndex(qsizetype index) { index_ = index; }
        // Skips separators; the character there, if any.
        std::optional<QChar> peekCommand();

    private:
        void skipSeparators();

        QStringView text_;
        qsizetype index_ = 0;
    };

    static QPainterPath path(QStringView data, const QSizeF& viewBox, const QRectF& rect);
    // The path in view-box units, unfitted.
    static QPainterPath parse(QStringView data);
    // The transform that fits `viewBox` into `rect`; it collapses everything for an empty view box.
    static QTransform fit(const QSizeF& viewBox, const QRectF& rect);
};

} // namespace corvel
