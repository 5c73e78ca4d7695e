#include "ui/design/SymbolImage.h"

#include "foundation/AppResourceLocator.h"
#include "ui/design/TemplateImage.h"

#include <QFileInfo>
#include <QIcon>
#include <QPainter>

#include <cmath>

namespace corvel {

namespace {

struct SymbolEntry {
    const char* name;
    const char* themeIcon;
};

constexpr SymbolEntry kSymbols[] = {
    {"arrow.down.circle", "folder-download-symbolic"},
    {"arrow.up.right", "go-up-symbolic"},
    {"bubble.left.and.text.bubble.right", "user-available-symbolic"},
    {"calendar", "x-office-calendar-symbolic"},
    {"checkmark.circle", "emblem-ok-symbolic"},
    {"clock", "preferences-system-time-symbolic"},
    {"doc.text", "text-x-generic-symbolic"},
    {"ellipsis", "view-more-symbolic"},
    {"house", "go-home-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"list.bullet.rectangle", "view-list-symbolic"},
    {"magnifyingglass", "edit-find-symbolic"},
    {"message", "mail-message-new-symbolic"},
    {"mic", "audio-input-microphone-symbolic"},
    {"mic.slash.fill", "microphone-disabled-symbolic"},
    {"pause.fill", "media-playback-pause-symbolic"},
    {"person.2", "system-users-symbolic"},
    {"play.fill", "media-playback-start-symbolic"},
    {"record.circle", "media-record-symbolic"},
    {"rectangle.stack", "view-dual-symbolic"},
    {"speaker.wave.2", "audio-volume-medium-symbolic"},
    {"square.and.arrow.up", "document-send-symbolic"},
    {"square.grid.2x2", "view-grid-symbolic"},
    {"stop.circle", "media-playback-stop-symbolic"},
    {"stop.fill", "media-playback-stop-symbolic"},
    {"text.alignleft", "format-justify-left-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"waveform", "audio-x-generic-symbolic"},
    {"xmark", "window-close-symbolic"},
};

} // namespace

QStringList SymbolImage::names() {
    QStringList result;
    for (const SymbolEntry& entry : kSymbols) {
        result.append(QString::fromLatin1(entry.name));
    }
    return result;
}

QString SymbolImage::themeIconName(const QString& name) {
    for (const SymbolEntry& entry : kSymbols) {
        if (name == QLatin1String(entry.name)) {
            return QString::fromLatin1(entry.themeIcon);
        }
    }
    return {};
}

QString SymbolImage::glyphPath(const QString& name, const QList<ResourceBundle>& bundles) {
    // A name is a file name inside symbols/, never a path.
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.')) {
        return {};
    }
    for (const ResourceBundle& bundle : bundles) {
        const QString relative = QStringLiteral("symbols/") + name + QStringLiteral(".svg");
        const QString path = bundle.filePath(relative);
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return {};
}

QPixmap SymbolImage::pixmap(const QString& name, QSize logicalSize, qreal devicePixelRatio,
                            const QColor& color) {
    const QString glyph = glyphPath(name, AppResourceLocator::bundles());
    if (!glyph.isEmpty()) {
        const QPixmap drawn = TemplateImage::pixmap(glyph, logicalSize, devicePixelRatio, color);
        if (!drawn.isNull()) {
            return drawn;
        }
    }
    const QString themeName = themeIconName(name);
    if (themeName.isEmpty() || !QIcon::hasThemeIcon(themeName)) {
        return {};
    }
    return TemplateImage::tinted(QIcon::fromTheme(themeName).pixmap(logicalSize, devicePixelRatio), color);
}

bool SymbolImage::paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size = rect.size().toSize();
    const QPixmap image = pixmap(name, size, ratio, color);
    if (image.isNull()) {
        return false;
    }
    painter.drawPixmap(
        QPointF(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2),
        image);
    return true;
}

} // namespace corvel
