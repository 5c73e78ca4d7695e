/*
 * Splits, repairs and folds note text for line-based matching. splitLines first sends text with a
 * lone surrogate through withValidUTF16, so its lines hold valid UTF-16; the other helpers stand
 * alone.
 */
#include "assistant/MarkdownLines.h"

namespace corvel::markdown {

bool holdsLoneSurrogate(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate()) {
            continue;
        }
        // A high and a low surrogate together are one character, so both are stepped over.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else {
            return true;
        }
    }
    return false;
}

QString withValidUTF16(QStringView text) {
    if (!holdsLoneSurrogate(text))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(c);
            out.append(text[++i]);
        } else {
            out.append(c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c);
        }
    }
    return out;
}

QStringList splitLines(QStringView text) {
    // Recurses once at most, since the repaired text holds no lone surrogate.
    if (holdsLoneSurrogate(text))
        return splitLines(withValidUTF16(text));
    QStringList lines;
    forEachLine(text, [&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

QString collapsedWhitespace(QStringView text) {
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            pendingSpace = true;
            continue;
        }
        // A space is written only ahead of a later character, so leading and trailing white space
        // vanish: " a  b " gives "a b".
        if (pendingSpace && !out.isEmpty())
            out.append(QLatin1Char(' '));
        pendingSpace = false;
        out.append(c);
    }
    return out;
}

QString folded(QStringView text) {
    // Decomposition splits "é" into "e" and U+0301, which lets the loop drop the accent alone.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            kept.append(c);
    }
    return kept.toCaseFolded();
}

} // namespace corvel::markdown
