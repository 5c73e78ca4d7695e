#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>

namespace corvel {

// The passage selection shared by the context builder and the context repository: the recent tail,
// then the earlier passages that share the most significant words with the question, within the
// character budget. Lengths are in grapheme clusters. Pure; runs on the caller's thread.
class NuvraContextSelection {
public:
    struct Passage {
        QString text;
        qsizetype length = 0;
    };

    // Lower-cased words of 4 or more characters, split at every code point that is not a letter, a
    // mark or a number.
    static QSet<QString> significantTerms(QStringView text);

    // Where the recent tail starts: the last passage always belongs to it, and earlier passages join
    // while their lengths plus 2 each stay within `budget`.
    static qsizetype recentStartIndex(const QList<Passage>& passages, qsizetype budget);

    // The context text of `passages` for `query`, cut to its last `characterBudget` characters.
    // `termsAt(i)` gives the term set of earlier passage i; `checkpoint` runs before every 64th
    // candidate of the fill and may throw to give up.
    static QString select(const QList<Passage>& passages, const QString& query, qsizetype characterBudget,
                          qsizetype recentCharacterBudget,
                          const std::function<const QSet<QString>&(qsizetype)>& termsAt,
                          const std::function<void()>& checkpoint = {});

    // Trimmed of white space and line breaks at both ends (Unicode spaces, tab, U+000A-U+000D,
    // U+0085, U+2028, U+2029).
    static QString trimmed(const QString& text);
};

} // namespace corvel
