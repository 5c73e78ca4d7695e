/*
 * Resolves an icon style to its stored text, label and picture, and builds the application's own
 * icon from the sized PNG files in the Qt resources. Both icon builders collect those files by
 * side length and hand them to one engine; they differ only in the size cap. Applying forest goes
 * back to the capped application icon, while the other styles load their picture from the resource
 * bundles.
 */
#include "notices/AppIconStyle.h"

#include "foundation/AppResourceLocator.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "notices/SizedIconFilesEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMap>
#include <QPixmap>
#include <QSize>
#include <QStringList>

#include <limits>

namespace corvel {

namespace {

const QString kDefaultsKey = QStringLiteral("appIconStyle");

// "64x64" -> 64x64; any other name ("scalable") gives an empty size.
QSize iconDirectorySize(const QString& name) {
    // Both halves must be whole numbers: "64x64@2" splits into "64" and "64@2", the second does
    // not parse, and the size stays empty.
    const QStringList sides = name.split(QLatin1Char('x'));
    if (sides.size() != 2) {
        return {};
    }
    bool widthOK = false;
    bool heightOK = false;
    const int width = sides.at(0).toInt(&widthOK);
    const int height = sides.at(1).toInt(&heightOK);
    return widthOK && heightOK ? QSize(width, height) : QSize();
}

// The bundled files of the app's own icon by their side, up to `largestSide` pixels.
QMap<int, QString> applicationIconFiles(const QString& applicationID, int largestSide) {
    QMap<int, QString> files;
    if (applicationID.isEmpty()) {
        return files;
    }
    const QDir hicolor(QStringLiteral(":/icons/hicolor"));
    const QString fileName = applicationID + QStringLiteral(".png");
    for (const QString& size : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = hicolor.filePath(size + QStringLiteral("/apps/") + fileName);
        const QSize side = iconDirectorySize(size);
        // An unparsed name gives QSize(-1, -1), which is square and under the cap, so isEmpty() is
        // what keeps it out. With a cap of 64, "48x48" passes and "128x128" does not.
        if (!side.isEmpty() && side.width() == side.height() && side.width() <= largestSide &&
            QFileInfo::exists(path)) {
            files.insert(side.width(), path);
        }
    }
    return files;
}

QIcon iconOf(QMap<int, QString> files) {
    // An icon without files must be a null QIcon, which callers can test for, not one with an
    // engine that has nothing to draw.
    if (files.isEmpty()) {
        return {};
    }
    // Each size is read when first drawn: the window system asks for one or two of them.
    return QIcon(new SizedIconFilesEngine(std::move(files))); // the icon owns its engine
}

} // namespace

QList<AppIconStyle> allAppIconStyles() {
    return {AppIconStyle::forest, AppIconStyle::paper, AppIconStyle::ink};
}

QString rawValue(AppIconStyle style) {
    switch (style) {
    case AppIconStyle::forest:
        return QStringLiteral("forest");
    case AppIconStyle::paper:
        return QStringLiteral("paper");
    case AppIconStyle::ink:
        return QStringLiteral("ink");
    }
    return {};
}

std::optional<AppIconStyle> appIconStyleFromRawValue(const QString& text) {
    for (const AppIconStyle style : allAppIconStyles()) {
        if (rawValue(style) == text) {
            return style;
        }
    }
    return std::nullopt;
}

QString displayName(AppIconStyle style, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(QStringLiteral("app_icon_") + rawValue(style), defaults);
}

QString resourceName(AppIconStyle style) {
    return QStringLiteral("CorvelAppIcon-") + rawValue(style);
}

std::optional<QImage> previewImage(AppIconStyle style, const QList<ResourceBundle>& bundles) {
    const QString fileName = resourceName(style) + QStringLiteral(".png");
    for (const ResourceBundle& bundle : bundles) {
        // Both places in one bundle are tried before the next bundle, so the order of `bundles`
        // outranks the folder.
        for (const QString& relative : QStringList{QStringLiteral("icons/") + fileName, fileName}) {
            const QString path = bundle.filePath(relative);
            if (!QFileInfo::exists(path)) {
                continue;
            }
            QImage image(path);
            // The first file that exists decides: if it does not load, later bundles are not
            // tried.
            if (image.isNull()) {
                return std::nullopt;
            }
            return image;
        }
    }
    return std::nullopt;
}

std::optional<QImage> previewImage(AppIconStyle style) {
    return previewImage(style, AppResourceLocator::bundles());
}

void persist(AppIconStyle style, UserDefaults& defaults) {
    if (style == AppIconStyle::forest) {
        defaults.remove(kDefaultsKey);
    } else {
        defaults.setString(kDefaultsKey, rawValue(style));
    }
}

QIcon applicationIcon(const QString& applicationID) {
    return iconOf(applicationIconFiles(applicationID, std::numeric_limits<int>::max()));
}

QIcon windowIcon(const QString& applicationID) {
    return iconOf(applicationIconFiles(applicationID, kWindowIconLargestSide));
}

void applyToDock(AppIconStyle style) {
    if (qGuiApp == nullptr) {
        return;
    }
    if (style == AppIconStyle::forest) {
        // The desktop file name serves as the application id here, so it has to be set before this
        // call; an empty one finds no files and sets a null icon.
        QGuiApplication::setWindowIcon(windowIcon(QGuiApplication::desktopFileName()));
        return;
    }
    if (const auto image = previewImage(style)) {
        // A picture is only ever scaled down: 1024x1024 becomes 64x64, 512x256 becomes 64x32, and
        // one 48 wide is used as it is.
        QGuiApplication::setWindowIcon(
            QIcon(QPixmap::fromImage(image->width() > kWindowIconLargestSide
                                         ? image->scaled(kWindowIconLargestSide, kWindowIconLargestSide,
                                                         Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                         : *image)));
    }
}

} // namespace corvel
