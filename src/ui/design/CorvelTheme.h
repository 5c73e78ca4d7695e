#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <array>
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

    static QColor color(Role role, const QPalette& palette) { return color(role, isDark(palette)); }
    static QColor color(Role role, bool dark);
    // `role` with its alpha multiplied by `opacity`.
    static QColor color(Role role, const QPalette& palette, qreal opacity);

    // An adaptive colour outside the table: `dark` for a dark palette, else `light` (0xRRGGBB).
    static QColor adaptive(std::uint32_t light, std::uint32_t dark, const QPalette& palette);
    // The accent pair with the given alpha (0...1).
    static QColor accent(qreal alpha, const QPalette& palette);

    static bool isDark(const QPalette& palette);
    static Pair values(Role role);
    // The role's name as written in code ("canvas", "toolbarControl", ...).
    static QString name(Role role);
    static const std::array<Role, kRoleCount>& allRoles();
};

} // namespace corvel
