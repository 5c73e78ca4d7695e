/*
 * Turns a symbol's name into a one-colour picture. `paint` asks `pixmap` for a picture at the
 * painter's pixel ratio, and `pixmap` tries two sources in turn: the glyph file that `glyphPath`
 * finds in the bundles, then the theme icon that `themeIconName` reads from the table.
 * TemplateImage colours both, so a caller sees the same kind of result from either source. Failure
 * travels back as a null pixmap, which `paint` reports as false. The functions share only the
 * constant table and keep no state of their own.
 */
#include "ui/design/SymbolImage.h"

#include "foundation/AppResourceLocator.h"
#include "ui/design/TemplateImage.h"

#include <QFileInfo>
#include <QIcon>
#include <QPainter>

#include <cmath>

namespace corvel {

namespace {

// One row of the table. Both strings are plain ASCII literals that live as long as the program, so
// the lookups read them as Latin-1 and nothing has to own or free them.
struct SymbolEntry {
    // Compared exactly, with case: "trash" finds its row, "Trash" does not.
    const char* name;
    // Need not be unique: "arrow.up", "arrow.up.circle" and "arrow.up.right" share one icon, so
    // symbols that differ as glyphs can look alike when the theme stands in, and an icon name does
    // not lead back to one symbol.
    const char* themeIcon;
};

// Every symbol a view may ask for, sorted by name: each has a glyph of ours in symbols/ (a test keeps
// the table and the folder in step) and a theme icon that stands in should the glyph be unreadable.
// A view that needs a new symbol adds its row here and its glyph there. Glyphs are 24 x 24, drawn in
// black with 2-unit round strokes; a cut-out inside a filled shape is an element marked
// comp-op="dst-out", which clears what is under it.
constexpr SymbolEntry kSymbols[] = {
    {"antenna.radiowaves.left.and.right", "network-wireless-symbolic"},
    {"app.connected.to.app.below.fill", "application-x-addon-symbolic"},
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"arrow.down", "go-down-symbolic"},
    {"arrow.down.circle", "folder-download-symbolic"},
    {"arrow.down.circle.fill", "folder-download-symbolic"},
    {"arrow.right", "go-next-symbolic"},
    {"arrow.triangle.2.circlepath", "emblem-synchronizing-symbolic"},
    {"arrow.triangle.2.circlepath.circle", "emblem-synchronizing-symbolic"},
    {"arrow.up", "go-up-symbolic"},
    {"arrow.up.circle", "go-up-symbolic"},
    {"arrow.up.right", "go-up-symbolic"},
    {"bell", "preferences-system-notifications-symbolic"},
    {"bell.badge", "preferences-system-notifications-symbolic"},
    {"bell.badge.fill", "preferences-system-notifications-symbolic"},
    {"bell.slash", "notifications-disabled-symbolic"},
    {"bubble.left.and.bubble.right", "user-available-symbolic"},
    {"bubble.left.and.text.bubble.right", "user-available-symbolic"},
    {"calendar", "x-office-calendar-symbolic"},
    {"checklist", "view-list-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"checkmark.bubble", "emblem-ok-symbolic"},
    {"checkmark.circle", "emblem-ok-symbolic"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"checkmark.square.fill", "checkbox-checked-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.left", "go-previous-symbolic"},
    {"chevron.right", "go-next-symbolic"},
    {"chevron.up", "pan-up-symbolic"},
    {"clock", "preferences-system-time-symbolic"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic"},
    {"clock.badge.exclamationmark", "alarm-symbolic"},
    {"clock.badge.questionmark", "alarm-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"doc.text", "text-x-generic-symbolic"},
    {"doc.text.fill", "text-x-generic-symbolic"},
    {"doc.text.magnifyingglass", "edit-find-symbolic"},
    {"ellipsis", "view-more-symbolic"},
    {"ellipsis.circle", "view-more-symbolic"},
    {"ellipsis.message", "mail-message-new-symbolic"},
    {"envelope", "mail-unread-symbolic"},
    {"envelope.badge", "mail-unread-symbolic"},
    {"exclamationmark.circle", "dialog-error-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"eye", "view-reveal-symbolic"},
    {"eye.slash", "view-conceal-symbolic"},
    {"folder", "folder-symbolic"},
    {"folder.badge.minus", "list-remove-symbolic"},
    {"folder.badge.plus", "folder-new-symbolic"},
    {"folder.fill", "folder-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"globe", "web-browser-symbolic"},
    {"gobackward.10", "media-seek-backward-symbolic"},
    {"goforward.10", "media-seek-forward-symbolic"},
    {"hand.raised", "action-unavailable-symbolic"},
    {"hourglass", "preferences-system-time-symbolic"},
    {"house", "go-home-symbolic"},
    {"icloud.and.arrow.up", "network-transmit-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"info.circle.fill", "dialog-information-symbolic"},
    {"lightbulb", "dialog-information-symbolic"},
    {"list.bullet", "view-list-bullet-symbolic"},
    {"list.bullet.rectangle", "view-list-symbolic"},
    {"magnifyingglass", "edit-find-symbolic"},
    {"message", "mail-message-new-symbolic"},
    {"mic", "audio-input-microphone-symbolic"},
    {"mic.fill", "audio-input-microphone-symbolic"},
    {"mic.slash.fill", "microphone-disabled-symbolic"},
    {"minus.circle", "list-remove-symbolic"},
    {"pause.fill", "media-playback-pause-symbolic"},
    {"pencil", "document-edit-symbolic"},
    {"person.2", "system-users-symbolic"},
    {"person.crop.circle", "avatar-default-symbolic"},
    {"person.crop.circle.badge.checkmark", "avatar-default-symbolic"},
    {"pin.fill", "view-pin-symbolic"},
    {"play.fill", "media-playback-start-symbolic"},
    {"plus", "list-add-symbolic"},
    {"power", "system-shutdown-symbolic"},
    {"questionmark.bubble", "help-about-symbolic"},
    {"quote.bubble", "mail-message-new-symbolic"},
    {"record.circle", "media-record-symbolic"},
    {"record.circle.fill", "media-record-symbolic"},
    {"rectangle.on.rectangle", "window-new-symbolic"},
    {"rectangle.stack", "view-dual-symbolic"},
    {"scissors", "edit-cut-symbolic"},
    {"sidebar.left", "sidebar-show-symbolic"},
    {"slider.horizontal.3", "preferences-other-symbolic"},
    {"sparkles", "starred-symbolic"},
    {"speaker.wave.2", "audio-volume-medium-symbolic"},
    {"square", "checkbox-symbolic"},
    {"square.and.arrow.down", "document-save-symbolic"},
    {"square.and.arrow.up", "document-send-symbolic"},
    {"square.grid.2x2", "view-grid-symbolic"},
    {"stop.circle", "media-playback-stop-symbolic"},
    {"stop.circle.fill", "media-playback-stop-symbolic"},
    {"stop.fill", "media-playback-stop-symbolic"},
    {"text.alignleft", "format-justify-left-symbolic"},
    {"text.bubble", "mail-message-new-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"video.fill", "camera-video-symbolic"},
    {"video.slash.fill", "camera-disabled-symbolic"},
    {"waveform", "audio-x-generic-symbolic"},
    {"waveform.and.mic", "audio-input-microphone-symbolic"},
    {"waveform.slash", "audio-volume-muted-symbolic"},
    {"wifi.exclamationmark", "network-wireless-offline-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"xmark.circle", "window-close-symbolic"},
    {"xmark.circle.fill", "edit-clear-symbolic"},
};

} // namespace

// Keeps the order of the table and does not sort, so the result is sorted only as long as new rows
// are put in their place.
QStringList SymbolImage::names() {
    QStringList result;
    for (const SymbolEntry& entry : kSymbols) {
        result.append(QString::fromLatin1(entry.name));
    }
    return result;
}

// Reads the rows from the top until one matches, so it does not depend on their order; of two rows
// with the same name the first would win.
QString SymbolImage::themeIconName(const QString& name) {
    for (const SymbolEntry& entry : kSymbols) {
        if (name == QLatin1String(entry.name)) {
            return QString::fromLatin1(entry.themeIcon);
        }
    }
    return {};
}

// Does not consult the table: a glyph whose name has no row is still found here, it only lacks a
// theme icon to fall back on. The order of `bundles` is the order of preference, since the first
// one holding the file ends the search.
QString SymbolImage::glyphPath(const QString& name, const QList<ResourceBundle>& bundles) {
    // A name is a file name inside symbols/, never a path.
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.')) {
        // Only a leading dot is refused, because dots inside a name are normal: "chevron.left"
        // passes, while ".." and "a/b" give an empty path.
        return {};
    }
    for (const ResourceBundle& bundle : bundles) {
        // The name goes in unchanged, so "trash" is looked up as "symbols/trash.svg".
        const QString relative = QStringLiteral("symbols/") + name + QStringLiteral(".svg");
        const QString path = bundle.filePath(relative);
        // A missing file or a directory of that name does not end the search; the next bundle is
        // asked.
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return {};
}

// A null pixmap means that neither source gave a picture. `logicalSize` is in device-independent
// pixels; the ratio decides how many real pixels are rendered for it.
QPixmap SymbolImage::pixmap(const QString& name, QSize logicalSize, qreal devicePixelRatio,
                            const QColor& color) {
    const QString glyph = glyphPath(name, AppResourceLocator::bundles());
    if (!glyph.isEmpty()) {
        // Renders of glyphs come from TemplateImage's cache when the same file, size, ratio and
        // colour were drawn before, so repeated paints are cheap.
        const QPixmap drawn = TemplateImage::pixmap(glyph, logicalSize, devicePixelRatio, color);
        // A glyph file that exists but cannot be decoded gives null here and must not end the
        // method, or the theme icon would never get its turn.
        if (!drawn.isNull()) {
            return drawn;
        }
    }
    const QString themeName = themeIconName(name);
    // An unknown name has no theme icon name, and a known one may be absent from the desktop's
    // current theme; both end as a null pixmap.
    if (themeName.isEmpty() || !QIcon::hasThemeIcon(themeName)) {
        return {};
    }
    // Unlike a glyph, this result is not put into the pixmap cache by the code here: the icon is
    // tinted again on each call. Tinting uses only the icon's alpha, so the theme's own colours do
    // not show.
    return TemplateImage::tinted(QIcon::fromTheme(themeName).pixmap(logicalSize, devicePixelRatio), color);
}

// Rounds the size of `rect` to whole logical pixels, asks for a picture of that size and centres
// it. The painter's state is left as it was, and nothing is drawn when the result is false.
bool SymbolImage::paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
    // Taking the ratio from the device keeps symbols sharp on dense screens; a painter without a
    // device counts as ratio 1.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size = rect.size().toSize();
    const QPixmap image = pixmap(name, size, ratio, color);
    if (image.isNull()) {
        return false;
    }
    // Shares the rounding difference between both sides: a rect at x 10 and 20.4 wide gets a
    // picture 20 wide, drawn at 10.2; one 20.6 wide gets 21, drawn at 9.8.
    painter.drawPixmap(
        QPointF(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2),
        image);
    return true;
}

} // namespace corvel
