#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace corvel {

// The colour roles every view paints with. Each role has one value for the light look and one for the
// dark look; a view resolves a role against its own palette at paint time, so a scheme change (which
// Qt delivers as a palette change and a repaint) switches every role without the view doing anything.
// A palette whose window colour is darker than mid-grey counts as dark, so a dark window inside a light
// application resolves dark. Pure values: callable from any thread.
class CorvelTheme {
public:
    enum class Role : std::uint8_t {
        canvas,
        toolbarControl,
        toolbarControlHover,
        surface,
        surfaceRaised,
        surfaceOverlay,
        text,
        textBody,
        textMuted,
        border,
        inputBorder,
        focus,
        accent,
        accentPressed,
        accentForeground,
        muted,
        messageSurface,
        messageBorder,
        codeSurface,
        sidebar,
        sidebarText,
        sidebarMuted,
        sidebarRowHover,
        sidebarRowActive,
        sidebarRowSelected,
        sidebarBorder,
        error,
        errorForeground,
        errorSurface,
        warning,
        warningSurface,
        success,
    };
    static constexpr int kRoleCount = 32;

    // A light and a dark 0xRRGGBB value.
    struct Pair {
        std::uint32_t light;
        std::uint32_t dark;
    };

    CorvelTheme() = delete;

    // Every painted control resolves several roles per paint, so a lookup is one indexed copy from a
    // table built at compile time, inline here.
    static QColor color(Role role, const QPalette& palette) { return color(role, isDark(palette)); }
    static QColor color(Role role, bool dark) {
        return kColors[static_cast<std::size_t>(role)][dark ? 1 : 0];
    }
    // `role` with its alpha multiplied by `opacity`.
    static QColor color(Role role, const QPalette& palette, qreal opacity);

    // An adaptive colour outside the table: `dark` for a dark palette, else `light` (0xRRGGBB).
    static QColor adaptive(std::uint32_t light, std::uint32_t dark, const QPalette& palette);
    // The accent pair with the given alpha (0...1).
    static QColor accent(qreal alpha, const QPalette& palette);

    static bool isDark(const QPalette& palette) {
        // Reading the window colour out of the palette costs more than the rest of a lookup, and a
        // view resolves many roles against one palette in a row: each thread keeps its last answer.
        // Qt gives a palette a new cache key with every edit, but the current colour group (which
        // picks the window colour read) is not part of it, so both make the key.
        struct Memo {
            qint64 key = 0;
            int group = -1;
            bool dark = false;
        };
        thread_local Memo memo;
        const qint64 key = palette.cacheKey();
        const int group = palette.currentColorGroup();
        if (key != memo.key || group != memo.group) {
            memo = {key, group, isDarkWindow(palette.color(QPalette::Window))};
        }
        return memo.dark;
    }
    // Whether a window colour counts as dark: its HSL lightness below the middle of 0...255.
    static bool isDarkWindow(const QColor& window) {
        const QRgb rgb = window.rgb();
        const int red = qRed(rgb);
        const int green = qGreen(rgb);
        const int blue = qBlue(rgb);
        return std::max({red, green, blue}) + std::min({red, green, blue}) < 255;
    }
    static Pair values(Role role) { return kValues[static_cast<std::size_t>(role)]; }
    // The role's name as written in code ("canvas", "toolbarControl", ...).
    static QString name(Role role);
    static const std::array<Role, kRoleCount>& allRoles();

private:
    static const std::array<Pair, kRoleCount> kValues;
    // The table as ready colours, [role][dark].
    static const std::array<std::array<QColor, 2>, kRoleCount> kColors;
};

namespace theme_detail {

constexpr QColor opaque(std::uint32_t rgb) {
    return {static_cast<int>((rgb >> 16) & 0xFFU), static_cast<int>((rgb >> 8) & 0xFFU),
            static_cast<int>(rgb & 0xFFU)};
}

constexpr std::array<std::array<QColor, 2>, CorvelTheme::kRoleCount>
readyColors(const std::array<CorvelTheme::Pair, CorvelTheme::kRoleCount>& values) {
    std::array<std::array<QColor, 2>, CorvelTheme::kRoleCount> colors{};
    for (std::size_t index = 0; index < colors.size(); ++index) {
        colors[index] = {opaque(values[index].light), opaque(values[index].dark)};
    }
    return colors;
}

} // namespace theme_detail

// In declaration order of Role.
inline constexpr std::array<CorvelTheme::Pair, CorvelTheme::kRoleCount> CorvelTheme::kValues{{
    {0xF6F5F0, 0x111210}, // canvas
    {0xFFFFFF, 0x1B1D1A}, // toolbarControl
    {0xEEEDE8, 0x282B27}, // toolbarControlHover
    {0xFFFFFF, 0x171916}, // surface
    {0xFBFAF6, 0x1D201C}, // surfaceRaised
    {0xFFFFFF, 0x232622}, // surfaceOverlay
    {0x111210, 0xF6F5F0}, // text
    {0x56615C, 0xA7B0AC}, // textBody
    {0x56615C, 0xA7B0AC}, // textMuted
    {0xE8E7E2, 0x30342F}, // border
    {0xCFD2CE, 0x424840}, // inputBorder
    {0x176B52, 0x58B596}, // focus
    {0x176B52, 0x58B596}, // accent
    {0x0B4F3C, 0x6AC3A5}, // accentPressed
    {0xFFFFFF, 0x111210}, // accentForeground
    {0xE8E7E2, 0x242723}, // muted
    {0xEEF3F0, 0x1C2722}, // messageSurface
    {0xDCE7E1, 0x2C3B34}, // messageBorder
    {0xFFFFFF, 0x171916}, // codeSurface
    {0xEFEFEE, 0x0D0E0C}, // sidebar
    {0x111210, 0xF6F5F0}, // sidebarText
    {0x56615C, 0xA7B0AC}, // sidebarMuted
    {0xE8E8E7, 0x20231F}, // sidebarRowHover
    {0xFFFFFF, 0x272A26}, // sidebarRowActive
    {0xDDE9E3, 0x17372D}, // sidebarRowSelected
    {0xDCDCDA, 0x292C28}, // sidebarBorder
    {0xB4232C, 0xFF7B82}, // error
    {0xFFFFFF, 0x111210}, // errorForeground
    {0xF8E9E9, 0x351719}, // errorSurface
    {0x8A5414, 0xE9B866}, // warning
    {0xF7F0E2, 0x302515}, // warningSurface
    {0x176B52, 0x65C3A4}, // success
}};

inline constexpr std::array<std::array<QColor, 2>, CorvelTheme::kRoleCount> CorvelTheme::kColors =
    theme_detail::readyColors(kValues);

} // namespace corvel
