/*
 * Finds the mark's artwork in the resource bundles, measures its proportions and paints it tinted,
 * falling back to a symbol. The path and ratio are looked up on first use and then shared by every
 * instance, so the widget's size and its painting refer to the same file. The static helpers take
 * their path or bundles as arguments and work without a widget.
 */
#include "ui/design/CorvelBrandMark.h"

#include "foundation/AppResourceLocator.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/SymbolImage.h"
#include "ui/design/TemplateImage.h"

#include <QFileInfo>
#include <QPainter>

#include <cmath>
#include <mutex>

namespace corvel {

namespace {

struct ApplicationMark {
    QString path;
    qreal ratio = 1;
};

const ApplicationMark& applicationMark() {
    // A function-local static is initialised once, even with concurrent callers; artwork that
    // appears later in the process is not picked up.
    static const ApplicationMark mark = [] {
        ApplicationMark found;
        found.path = CorvelBrandMark::markPath(AppResourceLocator::bundles());
        // Without a file the ratio is 1, which gives the fallback symbol a square frame.
        found.ratio = found.path.isEmpty() ? 1.0 : CorvelBrandMark::aspectRatio(found.path);
        return found;
    }();
    return mark;
}

} // namespace

CorvelBrandMark::CorvelBrandMark(qreal size, ThemeColor color,
                                 const std::optional<QString>& accessibilityLabel, QWidget* parent)
    : QWidget(parent)
    , size_(size)
    , color_(color) {
    if (accessibilityLabel) {
        setAccessibleName(*accessibilityLabel);
    } else {
        CorvelAccessibility::hide(this);
    }
    // Neither the height nor the shared ratio changes after construction, so the size can be fixed
    // here.
    const QSize frame = sizeHint();
    setFixedSize(frame);
}

QString CorvelBrandMark::markPath(const QList<ResourceBundle>& bundles) {
    const QStringList candidates{
        QStringLiteral("icons/CorvelBrandMark.svg"), QStringLiteral("icons/CorvelBrandMark.png"),
        QStringLiteral("CorvelBrandMark.svg"), QStringLiteral("CorvelBrandMark.png")};
    // Bundles are the outer loop: a top-level PNG in the first bundle wins over an SVG under
    // "icons/" in the second.
    for (const ResourceBundle& bundle : bundles) {
        for (const QString& relative : candidates) {
            const QString path = bundle.filePath(relative);
            if (QFileInfo(path).isFile()) {
                return path;
            }
        }
    }
    return {};
}

qreal CorvelBrandMark::aspectRatio(const QString& path) {
    const QSizeF natural = TemplateImage::naturalSize(path);
    // Also guards the division below: a missing width or a height under 1 counts as square.
    if (natural.height() < 1 || natural.width() <= 0) {
        return 1;
    }
    return natural.width() / natural.height();
}

const QString& CorvelBrandMark::applicationMarkPath() {
    return applicationMark().path;
}

qreal CorvelBrandMark::applicationAspectRatio() {
    return applicationMark().ratio;
}

void CorvelBrandMark::paint(QPainter& painter, const QRectF& rect, const QString& markPath,
                            const QColor& color) {
    // The symbol is drawn both when there is no path and when painting the file reports failure.
    if (!markPath.isEmpty() && TemplateImage::paint(painter, rect, markPath, color)) {
        return;
    }
    SymbolImage::paint(painter, rect, QStringLiteral("waveform"), color);
}

QSize CorvelBrandMark::sizeHint() const {
    const QSizeF frame = frameSize(size_, applicationAspectRatio());
    // Rounded to the nearest pixel: height 18 at ratio 1.25 is 22.5 wide, which becomes 23.
    return {static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height()))};
}

void CorvelBrandMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), applicationMarkPath(), color_.resolve(palette()));
}

} // namespace corvel
