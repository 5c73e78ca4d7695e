#pragma once

#include <QFont>
#include <QStringView>

namespace corvel {

// Whether a long text may skip OpenType shaping. Qt lays text out several times faster for a font
// asking `QFont::PreferNoShaping`, but honours that wish for every script except a handful of Indic
// ones: Arabic letters would then stand unjoined, combining accents sit beside their letters and emoji
// sequences fall apart. So the wish is made only for text that reads the same either way: Latin,
// Greek and Cyrillic letters and the common signs, without combining marks, joiners or characters
// beyond the Basic Multilingual Plane (ligatures such as "fi" are lost, which is only cosmetic).
namespace TextShaping {

// True when every character of `text` is drawn right without shaping.
bool readsRightUnshaped(QStringView text);

// `font` asking to skip shaping, or asking for it (its other style wishes are kept).
QFont unshaped(QFont font);
QFont shaped(QFont font);

// Whether `font` asks to skip shaping.
bool skipsShaping(const QFont& font);

} // namespace TextShaping

} // namespace corvel
