#pragma once

#include <QPalette>

namespace corvel {

// The application palettes of the light and the dark look. Declared here for the appearance modifier
// and implemented by the design system above, from its colour roles, so the palette and the painted
// controls always agree.
class AppearancePalettes {
public:
    virtual ~AppearancePalettes() = default;
    virtual QPalette palette(bool dark) const = 0;
};

} // namespace corvel
