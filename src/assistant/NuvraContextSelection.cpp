/*
 * Builds a bounded context text from transcript passages. The recent tail is taken first; the
 * earlier passages are then scored by the words they share with the question plus a small bonus
 * for being recent, and the best ones fill what is left of the budget. The chosen passages go back
 * into transcript order before the text is put together. Budgets are reckoned from the length
 * stored in each passage, so that length must match its text. Nothing is kept between calls, and
 * the term sets come from the caller.
 */
#include "assistant/NuvraContextSelection.h"

#include "transcription/GraphemeText.h"

#include <algorithm>
#include <vector>

namespace corvel {

namespace {

constexpr qsizetype kSeparatorCost = 2;
// The two headings with their line breaks take 29 + 26 = 55 characters, which this reserve covers.
constexpr qsizetype kHeadingReserve = 80;
// One shared word outweighs the recency part of a score, which is at most 1.
constexpr double kTermScore = 10.0;
constexpr qsizetype kCheckpointStride = 64;
constexpr qsizetype kMinimumTermLength = 4;

bool isWordCodePoint(char32_t codePoint) {
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isTrimmable(char32_t codePoint) {
    // Tab, the line breaks and U+0085 are control characters, and U+2028 and U+2029 have separator
    // categories of their own, so the space category below would miss them.
    if (codePoint == u'\t' || (codePoint >= 0x0A && codePoint <= 0x0D) || codePoint == 0x85 ||
        codePoint == 0x2028 || codePoint == 0x2029) {
        return true;
    }
    return QChar::category(codePoint) == QChar::Separator_Space;
}

qsizetype sharedCount(const QSet<QString>& lhs, const QSet<QString>& rhs) {
    // Walking the smaller set keeps the number of lookups down, as a question usually has far
    // fewer terms than a passage.
    const QSet<QString>& smaller = lhs.size() <= rhs.size() ? lhs : rhs;
    const QSet<QString>& larger = lhs.size() <= rhs.size() ? rhs : lhs;
    qsizetype count = 0;
    for (const QString& term : smaller) {
        if (larger.contains(term)) {
            ++count;
        }
    }
    return count;
}

// The code point starting at `index` and how many code units it takes; a lone surrogate counts as
// itself.
char32_t codePointAt(QStringView text, qsizetype index, qsizetype* units) {
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(index + 1));
    }
    *units = 1;
    return c.unicode();
}

// The code point ending just before `end` and how many code units it takes.
char32_t codePointBefore(QStringView text, qsizetype end, qsizetype* units) {
    const QChar c = text.at(end - 1);
    if (c.isLowSurrogate() && end - 2 >= 0 && text.at(end - 2).isHighSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(text.at(end - 2), c);
    }
    *units = 1;
    return c.unicode();
}

struct Candidate {
    qsizetype index;
    double score;
};

} // namespace

QSet<QString> NuvraContextSelection::significantTerms(QStringView text) {
    QSet<QString> terms;
    // Lower-casing can change the length of a text, so it comes first and all positions below
    // refer to `lower`.
    const QString lower = text.toString().toLower();
    qsizetype start = 0;
    const auto takePiece = [&](qsizetype end) {
        // A piece never has more grapheme clusters than code units, so this cheap test rules out
        // short pieces early. Two letters with a combining mark each have 4 units and pass it, but
        // count as 2 clusters and are dropped below.
        if (end - start >= kMinimumTermLength) {
            const QStringView piece = QStringView(lower).mid(start, end - start);
            if (grapheme::length(piece) >= kMinimumTermLength) {
                terms.insert(piece.toString());
            }
        }
    };
    for (qsizetype position = 0; position < lower.size();) {
        qsizetype units = 1;
        const char32_t codePoint = codePointAt(lower, position, &units);
        if (!isWordCodePoint(codePoint)) {
            takePiece(position);
            start = position + units;
        }
        position += units;
    }
    // The last word has no separator after it to close it.
    takePiece(lower.size());
    return terms;
}

qsizetype NuvraContextSelection::recentStartIndex(const QList<Passage>& passages, qsizetype budget) {
    const qsizetype count = passages.size();
    if (count <= 1) {
        return 0;
    }
    // Walks back from the end. With lengths 3000, 4000, 2500 and a budget of 7000, the last two
    // use 2502 + 4002 = 6504, the first would bring it to 9506, and the result is 1. A last
    // passage that is over the budget by itself is still kept.
    qsizetype used = passages.at(count - 1).length + kSeparatorCost;
    for (qsizetype i = count - 2; i >= 0; --i) {
        used += passages.at(i).length + kSeparatorCost;
        if (used > budget) {
            return i + 1;
        }
    }
    return 0;
}

QString NuvraContextSelection::select(const QList<Passage>& passages, const QString& query,
                                      qsizetype characterBudget, qsizetype recentCharacterBudget,
                                      const std::function<const QSet<QString>&(qsizetype)>& termsAt,
                                      const std::function<void()>& checkpoint) {
    const qsizetype tailStart = recentStartIndex(passages, recentCharacterBudget);
    QString tail;
    qsizetype tailLength = 0;
    for (qsizetype i = tailStart; i < passages.size(); ++i) {
        if (i > tailStart) {
            tail += QStringLiteral("\n\n");
            tailLength += kSeparatorCost;
        }
        tail += passages.at(i).text;
        tailLength += passages.at(i).length;
    }
    // With a budget of 18000 and a tail of 8500, 9420 characters remain. A tail that uses up the
    // budget leaves 0, and then no earlier passage fits, as each costs at least 2.
    const qsizetype earlierBudget = std::max<qsizetype>(0, characterBudget - tailLength - kHeadingReserve);

    const QSet<QString> queryTerms = significantTerms(query);
    std::vector<Candidate> candidates;
    for (qsizetype i = 0; i < tailStart; ++i) {
        const qsizetype shared = queryTerms.isEmpty() ? 0 : sharedCount(queryTerms, termsAt(i));
        // The second part grows from the oldest passage to exactly 1 for the one just before the
        // tail. With `tailStart` 4 and no shared words the scores are 0.25, 0.5, 0.75 and 1, so
        // only that nearest passage becomes a candidate; one shared word lifts the oldest to
        // 10.25.
        const double score = kTermScore * static_cast<double>(shared) +
                             static_cast<double>(i + 1) / static_cast<double>(tailStart);
        if (score >= 1.0) {
            candidates.push_back({i, score});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& lhs, const Candidate& rhs) {
        if (lhs.score != rhs.score) {
            return lhs.score > rhs.score;
        }
        return lhs.index > rhs.index;
    });

    std::vector<qsizetype> taken;
    qsizetype used = 0;
    for (size_t position = 0; position < candidates.size(); ++position) {
        if (checkpoint && position % kCheckpointStride == 0) {
            checkpoint();
        }
        const qsizetype cost = passages.at(candidates[position].index).length + kSeparatorCost;
        // A passage that does not fit is skipped without ending the fill: with 3000 left, one of
        // 4000 is passed over and a lower-scored one of 2500 can still get in.
        if (used + cost <= earlierBudget) {
            taken.push_back(candidates[position].index);
            used += cost;
        }
    }
    // Indexes follow the transcript, so sorting them restores the order in which things were said.
    std::sort(taken.begin(), taken.end());

    QString composed;
    if (taken.empty()) {
        composed = tail;
    } else {
        composed = QStringLiteral("Earlier relevant discussion:\n");
        for (size_t i = 0; i < taken.size(); ++i) {
            if (i > 0) {
                composed += QStringLiteral("\n\n");
            }
            composed += passages.at(taken[i]).text;
        }
        composed += QStringLiteral("\n\nMost recent discussion:\n");
        composed += tail;
    }
    // The cut removes text from the front, so the newest part survives. It matters when the tail
    // alone exceeds the budget.
    return grapheme::right(composed, characterBudget);
}

QString NuvraContextSelection::trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    qsizetype units = 1;
    while (begin < end && isTrimmable(codePointAt(text, begin, &units))) {
        begin += units;
    }
    // For text that is all white space the first loop has already moved `begin` to `end`, so this
    // one does not run and the result is empty.
    while (end > begin && isTrimmable(codePointBefore(text, end, &units))) {
        end -= units;
    }
    if (begin == 0 && end == text.size()) {
        return text;
    }
    return text.mid(begin, end - begin);
}

} // namespace corvel
