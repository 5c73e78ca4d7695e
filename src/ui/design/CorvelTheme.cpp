#include "ui/design/CorvelTheme.h"

#include <algorithm>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

struct Entry {
    const char* name;
    CorvelTheme::Pair pair;
};

// In declaration order of Role.
constexpr std::array<Entry, CorvelTheme::kRoleCount> kTable{{
    {"canvas", {0xF6F5F0, 0x111210}},
    {"toolbarControl", {0xFFFFFF, 0x1B1D1A}},
    {"toolbarControlHover", {0xEEEDE8, 0x282B27}},
    {"surface", {0xFFFFFF, 0x171916}},
    {"surfaceRaised", {0xFBFAF6, 0x1D201C}},
    {"surfaceOverlay", {0xFFFFFF, 0x232622}},
    {"text", {0x111210, 0xF6F5F0}},
    {"textBody", {0x56615C, 0xA7B0AC}},
    {"textMuted", {0x56615C, 0xA7B0AC}},
    {"border", {0xE8E7E2, 0x30342F}},
    {"inputBorder", {0xCFD2CE, 0x424840}},
    {"focus", {0x176B52, 0x58B596}},
    {"accent", {0x176B52, 0x58B596}},
    {"accentPressed", {0x0B4F3C, 0x6AC3A5}},
    {"accentForeground", {0xFFFFFF, 0x111210}},
    {"muted", {0xE8E7E2, 0x242723}},
    {"messageSurface", {0xEEF3F0, 0x1C2722}},
    {"messageBorder", {0xDCE7E1, 0x2C3B34}},
    {"codeSurface", {0xFFFFFF, 0x171916}},
    {"sidebar", {0xEFEFEE, 0x0D0E0C}},
    {"sidebarText", {0x111210, 0xF6F5F0}},
    {"sidebarMuted", {0x56615C, 0xA7B0AC}},
    {"sidebarRowHover", {0xE8E8E7, 0x20231F}},
    {"sidebarRowActive", {0xFFFFFF, 0x272A26}},
    {"sidebarRowSelected", {0xDDE9E3, 0x17372D}},
    {"sidebarBorder", {0xDCDCDA, 0x292C28}},
    {"error", {0xB4232C, 0xFF7B82}},
    {"errorForeground", {0xFFFFFF, 0x111210}},
    {"errorSurface", {0xF8E9E9, 0x351719}},
    {"warning", {0x8A5414, 0xE9B866}},
    {"warningSurface", {0xF7F0E2, 0x302515}},
    {"success", {0x176B52, 0x65C3A4}},
}};

constexpr std::array<Role, CorvelTheme::kRoleCount> makeAllRoles() {
    std::array<Role, CorvelTheme::kRoleCount> roles{};
    for (int index = 0; index < CorvelTheme::kRoleCount; ++index) {
        roles[static_cast<std::size_t>(index)] = static_cast<Role>(index);
    }
    return roles;
}

constexpr std::array<Role, CorvelTheme::kRoleCount> kAllRoles = makeAllRoles();

constexpr CorvelTheme::Pair kAccent{0x176B52, 0x58B596};

constexpr QColor opaque(std::uint32_t rgb) {
    return {static_cast<int>((rgb >> 16) & 0xFFU), static_cast<int>((rgb >> 8) & 0xFFU),
            static_cast<int>(rgb & 0xFFU)};
}

// The table as ready colours, [role][dark]: resolving a role is then one copy, which matters because
// every painted control resolves several roles per paint.
constexpr std::array<std::array<QColor, 2>, CorvelTheme::kRoleCount> makeColors() {
    std::array<std::array<QColor, 2>, CorvelTheme::kRoleCount> colors{};
    for (std::size_t index = 0; index < colors.size(); ++index) {
        colors[index] = {opaque(kTable[index].pair.light), opaque(kTable[index].pair.dark)};
    }
    return colors;
}

constexpr std::array<std::array<QColor, 2>, CorvelTheme::kRoleCount> kColors = makeColors();

const Entry& entry(Role role) {
    return kTable[static_cast<std::size_t>(role)];
}

} // namespace

QColor CorvelTheme::color(Role role, bool dark) {
    return kColors[static_cast<std::size_t>(role)][dark ? 1 : 0];
}

QColor CorvelTheme::color(Role role, const QPalette& palette, qreal opacity) {
    QColor resolved = color(role, palette);
    resolved.setAlphaF(static_cast<float>(resolved.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return resolved;
}

QColor CorvelTheme::adaptive(std::uint32_t light, std::uint32_t dark, const QPalette& palette) {
    return QColor::fromRgb(0xFF000000U | ((isDark(palette) ? dark : light) & 0xFFFFFFU));
}

QColor CorvelTheme::accent(qreal alpha, const QPalette& palette) {
    QColor resolved = adaptive(kAccent.light, kAccent.dark, palette);
    resolved.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return resolved;
}

bool CorvelTheme::isDark(const QPalette& palette) {
    // HSL lightness of the window colour, below the middle of 0...255.
    const QRgb window = palette.color(QPalette::Window).rgb();
    const int red = qRed(window);
    const int green = qGreen(window);
    const int blue = qBlue(window);
    const int brightest = std::max({red, green, blue});
    const int darkest = std::min({red, green, blue});
    return brightest + darkest < 255;
}

CorvelTheme::Pair CorvelTheme::values(Role role) {
    return entry(role).pair;
}

QString CorvelTheme::name(Role role) {
    return QString::fromLatin1(entry(role).name);
}

const std::array<CorvelTheme::Role, CorvelTheme::kRoleCount>& CorvelTheme::allRoles() {
    return kAllRoles;
}

} // namespace corvel
