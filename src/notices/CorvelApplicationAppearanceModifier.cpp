#include "notices/CorvelApplicationAppearanceModifier.h"

#include <QColor>
#include <QGuiApplication>

namespace corvel {

namespace {

QPalette makePalette(const char* window, const char* text, const char* base, const char* alternateBase,
                     const char* button, const char* highlight, const char* highlightedText, const char* mid,
                     const char* placeholder, const char* link) {
    QPalette palette;
    const auto color = [](const char* hex) { return QColor(QString::fromLatin1(hex)); };
    palette.setColor(QPalette::Window, color(window));
    palette.setColor(QPalette::WindowText, color(text));
    palette.setColor(QPalette::Base, color(base));
    palette.setColor(QPalette::AlternateBase, color(alternateBase));
    palette.setColor(QPalette::ToolTipBase, color(base));
    palette.setColor(QPalette::ToolTipText, color(text));
    palette.setColor(QPalette::Text, color(text));
    palette.setColor(QPalette::Button, color(button));
    palette.setColor(QPalette::ButtonText, color(text));
    palette.setColor(QPalette::BrightText, color(highlightedText));
    palette.setColor(QPalette::Highlight, color(highlight));
    palette.setColor(QPalette::HighlightedText, color(highlightedText));
    palette.setColor(QPalette::Mid, color(mid));
    palette.setColor(QPalette::PlaceholderText, color(placeholder));
    palette.setColor(QPalette::Link, color(link));
    palette.setColor(QPalette::Disabled, QPalette::Text, color(placeholder));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, color(placeholder));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, color(placeholder));
    return palette;
}

} // namespace

CorvelApplicationAppearanceModifier::CorvelApplicationAppearanceModifier(DesktopColorScheme& desktop,
                                                                         QObject* parent)
    : QObject(parent)
    , desktop_(desktop) {
    connect(&desktop_, &DesktopColorScheme::prefersDarkChanged, this, [this] {
        if (appearance_ == AppAppearance::system) {
            applyEffective();
        }
    });
}

QPalette CorvelApplicationAppearanceModifier::lightPalette() {
    return makePalette("#F6F5F2", "#1C1B19", "#FFFFFF", "#F0EEE9", "#ECEAE5", "#1F4D3A", "#FFFFFF", "#C9C6BF",
                       "#8A877F", "#1F5FAF");
}

QPalette CorvelApplicationAppearanceModifier::darkPalette() {
    return makePalette("#1B1C1E", "#ECEBE8", "#242528", "#2A2B2E", "#2F3033", "#4E9A7A", "#0F1011", "#4A4B4F",
                       "#8D8C88", "#7FB2F0");
}

void CorvelApplicationAppearanceModifier::apply(AppAppearance appearance) {
    appearance_ = appearance;
    applyEffective();
}

void CorvelApplicationAppearanceModifier::applyEffective() {
    const bool dark = appearance_ == AppAppearance::dark ||
                      (appearance_ == AppAppearance::system && desktop_.prefersDark());
    if (qGuiApp != nullptr) {
        QGuiApplication::setPalette(dark ? darkPalette() : lightPalette());
    }
    if (dark != isDark_) {
        isDark_ = dark;
        Q_EMIT effectiveAppearanceChanged(isDark_);
    }
}

} // namespace corvel
