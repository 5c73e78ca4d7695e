#pragma once

#include "foundation/ResourceBundle.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace corvel {

class UserDefaults;

// The application icon the user picked. Forest is the icon the app ships with; paper and ink are
// alternatives drawn from the bundled images.
enum class AppIconStyle {
    forest,
    paper,
    ink,
};

QList<AppIconStyle> allAppIconStyles();
QString rawValue(AppIconStyle style);
std::optional<AppIconStyle> appIconStyleFromRawValue(const QString& rawValue);
// Resolved in the language current in `defaults` at the moment of the call.
QString displayName(AppIconStyle style, const UserDefaults& defaults);
// "CorvelAppIcon-" followed by the raw value.
QString resourceName(AppIconStyle style);
// The style's PNG from the first of `bundles` that has it (in "icons/" or at the top level); none
// when no bundle has it or it does not load.
std::optional<QImage> previewImage(AppIconStyle style, const QList<ResourceBundle>& bundles);
std::optional<QImage> previewImage(AppIconStyle style);
// Forest removes "appIconStyle"; the others store their raw value under it.
void persist(AppIconStyle style, UserDefaults& defaults);
// The app's own icon in every size bundled under "icons/hicolor/", named like the icons the desktop
// entries install for `applicationID` (the flavour's application id); null when none is bundled.
QIcon applicationIcon(const QString& applicationID);
// The largest side a window icon carries. On X, Qt converts every size of a window's icon into the
// window's icon property when the window is made: the sizes up to 512 px cost a start some 40 ms and
// 1.5 MB, for panels and switchers that draw 64 px at most. The desktop entry's theme icon keeps
// every size.
inline constexpr int kWindowIconLargestSide = 64;
// The app's own icon in the bundled sizes up to kWindowIconLargestSide; null when none is bundled.
QIcon windowIcon(const QString& applicationID);
// Sets the window icon: forest gives back the app's own window icon (the one named by the desktop
// file name); paper and ink set their image, scaled down to kWindowIconLargestSide, when it loads and
// otherwise leave the icon as it is.
void applyToDock(AppIconStyle style);

} // namespace corvel
