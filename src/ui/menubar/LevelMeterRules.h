#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>

namespace corvel {

enum class LevelTint : std::uint8_t { green, orange, red };

// How a level meter draws and speaks a display level (nominally 0...1). Thresholds are compared in
// double precision, so the float nearest 0.85 (just above it) is already red.
class LevelMeterRules {
public:
    LevelMeterRules() = delete;

    // Any positive level shows at least a 3-pixel sliver; zero, negative and NaN levels show none.
    static qreal fillWidth(float level, qreal trackWidth);
    static LevelTint tint(float level);
    // The whole percentage a screen reader says: clamped to 0...100, NaN as 0, truncated.
    static int spokenPercent(float level);
    // The system red, orange and green, each with its light and dark value.
    static QColor color(LevelTint tint, const QPalette& palette);

    static constexpr qreal kMinimumFill = 3;
};

} // namespace corvel
