#include "ui/design/FirstUseWarmUp.h"

#include "ui/design/CorvelTextRole.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace corvel {

namespace {

// The roles run from the first to the last declared, microBadge.
constexpr int kRoleCount = static_cast<int>(CorvelTextRole::microBadge) + 1;

// The characters of titles, names, times and counts in either language the app speaks.
const QString& sampleText() {
    static const QString text =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:;!?'\"()[]/-+&%@#"
                       "\u2026\u2013\u2014\u00B7\u2022\u2019");
    return text;
}

} // namespace

FirstUseWarmUp::FirstUseWarmUp(QObject* parent)
    : QObject(parent) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &FirstUseWarmUp::step);
}

void FirstUseWarmUp::start() {
    if (started_) {
        return;
    }
    started_ = true;
    timer_.start();
}

int FirstUseWarmUp::stepCount() {
    // The roles, then the application's own font: what Qt's views and styles measure an item with
    // when a delegate paints it in a role's face.
    return kRoleCount + 1;
}

void FirstUseWarmUp::runStep(int index) {
    if (index < 0 || index >= stepCount()) {
        return;
    }
    const QFont font =
        index < kRoleCount ? textRoleFont(static_cast<CorvelTextRole>(index)) : QGuiApplication::font();
    // A strip one line high: the glyphs are rasterised into the font engine's cache however few of
    // them land on it (4 KB, freed at once). Opaque, as a window's backing store is, so the glyphs are
    // cached in the format the pages draw them in also where the desktop asks for subpixel text.
    QImage strip(64, 16, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(0, QFontMetricsF(font).ascent()), sampleText());
}

void FirstUseWarmUp::step() {
    runStep(next_++);
    if (isFinished()) {
        timer_.stop();
        Q_EMIT finished();
    }
}

} // namespace corvel
