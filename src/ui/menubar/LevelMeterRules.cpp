/*
 * Turns a display level into a bar width, a tint and a spoken percentage, and a tint into a
 * colour. The functions keep no state, and those that take a level handle NaN and values outside
 * 0...1 themselves.
 */
#include "ui/menubar/LevelMeterRules.h"

#include "ui/design/CorvelTheme.h"

#include <algorithm>
#include <cmath>

namespace corvel {

qreal LevelMeterRules::fillWidth(float level, qreal trackWidth) {
    if (std::isnan(level) || level <= 0.0F) {
        return 0;
    }
    if (level > 1.0F) {
        return std::max(trackWidth, kMinimumFill);
    }
    // Level 0.5 on a track of 120 gives 60.
    return std::max(static_cast<qreal>(level) * trackWidth, kMinimumFill);
}

LevelTint LevelMeterRules::tint(float level) {
    if (std::isnan(level) || level < 0.0F) {
        return LevelTint::green;
    }
    if (level > 1.0F) {
        return LevelTint::red;
    }
    // The float nearest 0.55 also lies just above it, so 0.55F is already orange.
    const double wide = static_cast<double>(level);
    if (wide > 0.85) {
        return LevelTint::red;
    }
    if (wide > 0.55) {
        return LevelTint::orange;
    }
    return LevelTint::green;
}

int LevelMeterRules::spokenPercent(float level) {
    if (std::isnan(level)) {
        return 0;
    }
    const double clamped = std::clamp(static_cast<double>(level), 0.0, 1.0);
    // Truncating means 0.999 is spoken as 99; 100 is kept for a full level.
    return static_cast<int>(std::trunc(clamped * 100.0));
}

QColor LevelMeterRules::color(LevelTint tint, const QPalette& palette) {
    switch (tint) {
    case LevelTint::red:
        return CorvelTheme::adaptive(0xFF3B30, 0xFF453A, palette);
    case LevelTint::orange:
        return CorvelTheme::adaptive(0xFF9500, 0xFF9F0A, palette);
    case LevelTint::green:
        break;
    }
    return CorvelTheme::adaptive(0x34C759, 0x30D158, palette);
}

} // namespace corvel
