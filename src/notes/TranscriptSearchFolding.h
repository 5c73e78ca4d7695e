#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>

namespace corvel {

// A text folded for case- and diacritic-insensitive search, with the way back to the original's
// UTF-16 positions: canonical decomposition, non-spacing marks dropped, Unicode case folding.
struct FoldedSearchText {
    QString folded;
    // origin[i]: where in the original the character that gave folded[i] begins; one more entry
    // (the original's length) closes the list.
    QList<qsizetype> origin;
    qsizetype originalLength = 0;

    static FoldedSearchText fold(QStringView text);
    // The original range [begin, end) of folded[from, to). A range ending inside the characters of
    // one original letter ("ss" of "ß") ends after that letter; marks after the last letter belong
    // to the match.
    std::pair<qsizetype, qsizetype> originalRange(qsizetype from, qsizetype to) const;
};

// Folded texts by their text, so a keystroke or a live refresh refolds only turns that changed.
// Main thread, owned by whoever keeps searching the same transcript (the search bar).
class TranscriptSearchFoldCache {
public:
    std::shared_ptr<const FoldedSearchText> folded(const QString& text);
    // Keeps only the texts of the latest segments, so the cache does not grow without bound.
    void retainOnly(const QList<QString>& texts);
    qsizetype size() const { return entries_.size(); }

private:
    QHash<QString, std::shared_ptr<const FoldedSearchText>> entries_;
};

} // namespace corvel
