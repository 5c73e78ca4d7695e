#pragma once

#include "ui/design/CorvelBannerFrame.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/TransientNoticeBanner.h"

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace corvel::test {

// The rows of `image` that hold, between columns `left` and `right`, a pixel far from `fill`: where
// something is drawn on a plain box.
inline QList<int> inkRows(const QImage& image, int left, int right, const QColor& fill) {
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = std::max(0, left); x < std::min(image.width(), right); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - fill.red()) + std::abs(pixel.green() - fill.green()) +
                    std::abs(pixel.blue() - fill.blue()) >
                60) {
                rows.append(y);
                break;
            }
        }
    }
    return rows;
}

// What is wrong with how a shown notice banner draws, read from its pixels: its symbol must stand
// before its text, beside the text's first drawn line, and the box no taller than its text needs.
// Empty when nothing is.
inline QStringList noticeBannerLookFaults(TransientNoticeBanner& banner) {
    QStringList faults;
    QLabel* const label = banner.message();
    if (const int text = label->heightForWidth(label->width());
        banner.height() > 2 * CorvelBannerFrame::kPadding + text + 2) {
        faults.append(QStringLiteral("the box is %1 high for %2 of text").arg(banner.height()).arg(text));
    }
    const QImage image = banner.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const auto columns = [ratio, &banner](const QWidget* part) {
        const int left = part->mapTo(&banner, QPoint(0, 0)).x();
        return std::pair{static_cast<int>(left * ratio), static_cast<int>((left + part->width()) * ratio)};
    };
    const auto [iconLeft, iconRight] = columns(banner.icon());
    const auto [textLeft, textRight] = columns(label);
    const QList<int> symbol = inkRows(image, iconLeft, iconRight, banner.fillColor());
    const QList<int> text = inkRows(image, textLeft, textRight, banner.fillColor());
    if (symbol.isEmpty() || text.isEmpty()) {
        faults.append(QStringLiteral("the symbol or the text draws nothing"));
        return faults;
    }
    if (iconRight >= textLeft) {
        faults.append(QStringLiteral("the symbol does not stand before the text"));
    }
    // The first line of text: its drawn rows, from the first to the last before a gap.
    int firstLineEnd = text.first();
    while (text.contains(firstLineEnd + 1)) {
        ++firstLineEnd;
    }
    const qreal symbolMiddle = (symbol.first() + symbol.last()) / 2.0;
    if (symbolMiddle < text.first() - 2 * ratio || symbolMiddle > firstLineEnd + 2 * ratio) {
        faults.append(
            QStringLiteral("the symbol's middle (row %1) is off the text's first line (rows %2 to %3)")
                .arg(symbolMiddle)
                .arg(text.first())
                .arg(firstLineEnd));
    }
    return faults;
}

// The accessible object named `name` under `node`, as a reader walking down meets it; none when absent.
inline QAccessibleInterface* accessibleNamed(QAccessibleInterface* node, const QString& name) {
    if (node == nullptr || node->state().invisible) {
        return nullptr;
    }
    if (node->text(QAccessible::Name) == name) {
        return node;
    }
    for (int index = 0; index < node->childCount(); ++index) {
        if (QAccessibleInterface* const found = accessibleNamed(node->child(index), name); found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

} // namespace corvel::test
