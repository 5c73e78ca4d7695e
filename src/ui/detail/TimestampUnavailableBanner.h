#pragma once

#include <QPalette>
#include <QRectF>
#include <QString>

class QPainter;

namespace corvel {

// The banner that leads a speaker transcript without times: a clock with a question mark and the
// "meeting_notes_timestamp_unavailable" text in the muted colour, on the muted surface in a rounded,
// bordered box. It is painted as a row of the transcript table, so it is a painter, not a widget.
class TimestampUnavailableBanner {
public:
    static constexpr qreal kPadding = 12;
    static constexpr qreal kSpacing = 10;
    static constexpr qreal kIconSide = 14;
    static constexpr qreal kRadius = 12;

    TimestampUnavailableBanner() = delete;

    static qreal height(const QString& text, qreal width);
    static void paint(QPainter& painter, const QRectF& rect, const QString& text, const QPalette& palette);
};

} // namespace corvel
