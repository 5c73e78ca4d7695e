#include "ui/design/TextShaping.h"

namespace corvel::TextShaping {

namespace {

// Below the combining diacritical marks every character is a Latin letter or a common sign.
constexpr char16_t kFirstCombiningMark = 0x0300;

bool readsRightUnshaped(QChar character) {
    if (character.unicode() < kFirstCombiningMark) {
        return true;
    }
    // A half of a pair is a character beyond the plane: emoji sequences, historic scripts.
    if (character.isSurrogate() || character.isMark()) {
        return false;
    }
    switch (character.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
        return true;
    default:
        // Inherited (joiners, variation selectors) and every other script.
        return false;
    }
}

} // namespace

bool readsRightUnshaped(QStringView text) {
    for (const QChar character : text) {
        if (!readsRightUnshaped(character)) {
            return false;
        }
    }
    return true;
}

QFont unshaped(QFont font) {
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

QFont shaped(QFont font) {
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() & ~QFont::PreferNoShaping));
    return font;
}

bool skipsShaping(const QFont& font) {
    return (font.styleStrategy() & QFont::PreferNoShaping) != 0;
}

} // namespace corvel::TextShaping
