/*
 * Works out whether the application looks dark and sets the matching palette. A call to apply and
 * a change of the desktop's preference both end in applyEffective, but the desktop's change counts
 * only while the choice is system.
 */
#include "notices/CorvelApplicationAppearanceModifier.h"

#include <QGuiApplication>

namespace corvel {

CorvelApplicationAppearanceModifier::CorvelApplicationAppearanceModifier(DesktopColorScheme& desktop,
                                                                         const AppearancePalettes& palettes,
                                                                         QObject* parent)
    : QObject(parent)
    , desktop_(desktop)
    , palettes_(palettes) {
    connect(&desktop_, &DesktopColorScheme::prefersDarkChanged, this, [this] {
        if (appearance_ == AppAppearance::system) {
            applyEffective();
        }
    });
}

void CorvelApplicationAppearanceModifier::apply(AppAppearance appearance) {
    appearance_ = appearance;
    applyEffective();
}

void CorvelApplicationAppearanceModifier::applyEffective() {
    const bool dark = appearance_ == AppAppearance::dark ||
                      (appearance_ == AppAppearance::system && desktop_.prefersDark());
    // Without an application object the palette is skipped, yet the look is still tracked. The
    // palette is set before the signal, so listeners already find it in place.
    if (qGuiApp != nullptr) {
        QGuiApplication::setPalette(palettes_.palette(dark));
    }
    if (dark != isDark_) {
        isDark_ = dark;
        Q_EMIT effectiveAppearanceChanged(isDark_);
    }
}

} // namespace corvel
