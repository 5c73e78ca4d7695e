/*
 * Folds text for searches that ignore case and accents, and maps matches back to the original.
 * Each folded character records where its source letter starts, which originalRange() uses to turn
 * a match into a range of the original text. The cache keeps one folded form per distinct text
 * until retainOnly() drops it.
 */
#include "notes/TranscriptSearchFolding.h"

#include <QSet>

namespace corvel {

FoldedSearchText FoldedSearchText::fold(QStringView text) {
    FoldedSearchText result;
    result.originalLength = text.size();
    result.folded.reserve(text.size());
    result.origin.reserve(text.size() + 1);
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            result.folded.append(c.toLower());
            result.origin.append(i);
            ++i;
            continue;
        }
        // A surrogate pair is folded as one character; a lone surrogate is taken by itself.
        const qsizetype width =
            (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QString decomposed = text.mid(i, width).toString().normalized(QString::NormalizationForm_D);
        QString kept;
        for (const QChar part : decomposed) {
            if (part.category() != QChar::Mark_NonSpacing)
                kept.append(part);
        }
        for (const QChar part : kept.toCaseFolded()) {
            result.folded.append(part);
            result.origin.append(i);
        }
        i += width;
    }
    // One entry past the last character, so a match reaching the end maps to the end of the text.
    result.origin.append(text.size());
    return result;
}

// Needs from and to within 0 and the folded length. For "aßb", folded to "assb" with origins 0, 1,
// 1, 2, 3, the match "as" (0 to 2) would end at 1, before its second letter; it is widened to 0 to
// 2.
std::pair<qsizetype, qsizetype> FoldedSearchText::originalRange(qsizetype from, qsizetype to) const {
    const qsizetype begin = origin[from];
    qsizetype end = origin[to];
    if (to > from && end == origin[to - 1]) {
        // The match ends inside one letter's folded characters: take the whole letter.
        qsizetype next = to;
        while (next < folded.size() && origin[next] == end)
            ++next;
        end = origin[next];
    }
    return {begin, end};
}

// Callers share ownership, so a result stays valid after retainOnly() has erased its entry.
std::shared_ptr<const FoldedSearchText> TranscriptSearchFoldCache::folded(const QString& text) {
    const auto found = entries_.constFind(text);
    if (found != entries_.constEnd())
        return *found;
    auto folded = std::make_shared<const FoldedSearchText>(FoldedSearchText::fold(text));
    entries_.insert(text, folded);
    return folded;
}

void TranscriptSearchFoldCache::retainOnly(const QList<QString>& texts) {
    const QSet<QString> keep(texts.begin(), texts.end());
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (keep.contains(it.key()))
            ++it;
        else
            it = entries_.erase(it);
    }
}

} // namespace corvel
