/*
 * Holds the parts of the theme that are not inline lookups: colours with an opacity, colours
 * outside the role table, and the list and names of the roles. Light or dark is decided by
 * isDark() on the caller's palette.
 */
#include "ui/design/CorvelTheme.h"

#include <algorithm>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

// In declaration order of Role.
constexpr std::array<const char*, CorvelTheme::kRoleCount> kNames{{
    "canvas",
    "toolbarControl",
    "toolbarControlHover",
    "surface",
    "surfaceRaised",
    "surfaceOverlay",
    "text",
    "textBody",
    "textMuted",
    "border",
    "inputBorder",
    "focus",
    "accent",
    "accentPressed",
    "accentForeground",
    "muted",
    "messageSurface",
    "messageBorder",
    "codeSurface",
    "sidebar",
    "sidebarText",
    "sidebarMuted",
    "sidebarRowHover",
    "sidebarRowActive",
    "sidebarRowSelected",
    "sidebarBorder",
    "error",
    "errorForeground",
    "errorSurface",
    "warning",
    "warningSurface",
    "success",
}};

// Casts each index to a Role, which relies on the enumerators running from 0 without gaps and on
// kRoleCount matching their number.
constexpr std::array<Role, CorvelTheme::kRoleCount> makeAllRoles() {
    std::array<Role, CorvelTheme::kRoleCount> roles{};
    for (int index = 0; index < CorvelTheme::kRoleCount; ++index) {
        roles[static_cast<std::size_t>(index)] = static_cast<Role>(index);
    }
    return roles;
}

constexpr std::array<Role, CorvelTheme::kRoleCount> kAllRoles = makeAllRoles();

// Repeats the accent role's values from kValues, so a change to one needs the same change to the
// other.
constexpr CorvelTheme::Pair kAccent{0x176B52, 0x58B596};

} // namespace

QColor CorvelTheme::color(Role role, const QPalette& palette, qreal opacity) {
    QColor resolved = color(role, palette);
    // Scales the existing alpha, whereas accent() replaces it.
    resolved.setAlphaF(static_cast<float>(resolved.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return resolved;
}

QColor CorvelTheme::adaptive(std::uint32_t light, std::uint32_t dark, const QPalette& palette) {
    // The mask drops the top byte and the OR makes the result opaque: 0x00176B52 becomes
    // 0xFF176B52.
    return QColor::fromRgb(0xFF000000U | ((isDark(palette) ? dark : light) & 0xFFFFFFU));
}

QColor CorvelTheme::accent(qreal alpha, const QPalette& palette) {
    QColor resolved = adaptive(kAccent.light, kAccent.dark, palette);
    resolved.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return resolved;
}

QString CorvelTheme::name(Role role) {
    return QString::fromLatin1(kNames[static_cast<std::size_t>(role)]);
}

const std::array<CorvelTheme::Role, CorvelTheme::kRoleCount>& CorvelTheme::allRoles() {
    return kAllRoles;
}

} // namespace corvel
