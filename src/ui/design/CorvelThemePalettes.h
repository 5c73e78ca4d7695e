#pragma once

#include "notices/AppearancePalettes.h"

namespace corvel {

// The application palettes built from the colour roles: canvas windows, surface inputs, text, the
// accent as selection and link colour, muted text for placeholders and disabled labels.
class CorvelThemePalettes : public AppearancePalettes {
public:
    QPalette palette(bool dark) const override;
};

} // namespace corvel
