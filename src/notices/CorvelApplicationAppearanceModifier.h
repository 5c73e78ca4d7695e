#pragma once

#include "notices/AppAppearance.h"
#include "notices/AppearancePalettes.h"

#include "platform/DesktopColorScheme.h"

#include <QObject>
#include <QPalette>

namespace corvel {

// Applies the chosen appearance to the whole application: light and dark set their palette, system
// follows the desktop's colour-scheme preference and its changes. Widgets take the new palette at once
// (a palette change and a repaint), without being rebuilt. Main thread only.
class CorvelApplicationAppearanceModifier : public QObject {
    Q_OBJECT

public:
    // `desktop` and `palettes` are not owned; the composition root keeps both alive longer than this.
    CorvelApplicationAppearanceModifier(DesktopColorScheme& desktop, const AppearancePalettes& palettes,
                                        QObject* parent = nullptr);

    // Applies `appearance` now, also when it is the one applied before (the first scene shows it).
    void apply(AppAppearance appearance);

    AppAppearance appearance() const { return appearance_; }
    // The look in effect: the forced one, or the desktop's for system.
    bool isDark() const { return isDark_; }

Q_SIGNALS:
    void effectiveAppearanceChanged(bool isDark);

private:
    void applyEffective();

    DesktopColorScheme& desktop_;
    const AppearancePalettes& palettes_;
    AppAppearance appearance_ = AppAppearance::light;
    bool isDark_ = false;
};

} // namespace corvel
