/*
 * Counts and cuts text by grapheme clusters while the strings themselves stay indexed by code
 * units. The public functions first ask isSimple, and when it says yes they use plain code unit
 * arithmetic. Otherwise boundaries lists the code unit offset at which each cluster ends, so the
 * list's size is the length and its entries are the cut points. No state is kept between calls.
 */
#include "transcription/GraphemeText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>
#include <vector>

namespace corvel::grapheme {

namespace {

// Plain ASCII without CR has one cluster per code unit: the common case, counted without the
// boundary finder.
bool isSimple(QStringView text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || c.unicode() == u'\r') {
            return false;
        }
    }
    return true;
}

// An indicator takes two code units, a surrogate pair. Callers probe positions before the start
// and at the end of the text, so such an index gives false instead of an out-of-range read.
bool isRegionalIndicatorAt(QStringView text, qsizetype index) {
    if (index < 0 || index + 1 >= text.size() || !text.at(index).isHighSurrogate() ||
        !text.at(index + 1).isLowSurrogate()) {
        return false;
    }
    const char32_t codePoint = QChar::surrogateToUcs4(text.at(index), text.at(index + 1));
    return codePoint >= 0x1F1E6 && codePoint <= 0x1F1FF;
}

// The end of every cluster, in order. Inside a run of regional indicators the clusters are the
// pairs (flags) from the run's start, whatever the finder says: Qt 6.4's finder loses count after
// an emoji and splits the flag that follows it.
std::vector<qsizetype> boundaries(QStringView text) {
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        // A boundary between two indicators is dropped here; the loop below puts back those that
        // separate pairs.
        if (isRegionalIndicatorAt(text, next) && isRegionalIndicatorAt(text, next - 2)) {
            continue;
        }
        ends.push_back(next);
    }
    std::vector<qsizetype> pairs;
    for (qsizetype index = 0; index < text.size();) {
        if (!isRegionalIndicatorAt(text, index)) {
            ++index;
            continue;
        }
        qsizetype runEnd = index;
        while (isRegionalIndicatorAt(text, runEnd)) {
            runEnd += 2;
        }
        // One pair is four code units. A run of five indicators from index 0 has runEnd 10 and
        // adds 4 and 8; the run's own end is left to the finder's list.
        for (qsizetype pairEnd = index + 4; pairEnd < runEnd; pairEnd += 4) {
            pairs.push_back(pairEnd);
        }
        index = runEnd;
    }
    if (!pairs.empty()) {
        std::vector<qsizetype> merged;
        merged.reserve(ends.size() + pairs.size());
        // Both lists are ascending and share no value, because the finder's boundaries inside runs
        // were skipped above.
        std::merge(ends.begin(), ends.end(), pairs.begin(), pairs.end(), std::back_inserter(merged));
        ends.swap(merged);
    }
    return ends;
}

} // namespace

qsizetype length(QStringView text) {
    if (isSimple(text)) {
        return text.size();
    }
    return static_cast<qsizetype>(boundaries(text).size());
}

QString left(const QString& text, qsizetype count) {
    if (count <= 0) {
        return {};
    }
    if (isSimple(text)) {
        return text.left(count);
    }
    const std::vector<qsizetype> ends = boundaries(text);
    if (static_cast<size_t>(count) >= ends.size()) {
        return text;
    }
    return text.left(ends[static_cast<size_t>(count) - 1]);
}

QString right(const QString& text, qsizetype count) {
    if (count <= 0) {
        return {};
    }
    if (isSimple(text)) {
        return text.right(count);
    }
    const std::vector<qsizetype> ends = boundaries(text);
    if (static_cast<size_t>(count) >= ends.size()) {
        return text;
    }
    // The cut is the end of the last cluster left out: with 5 clusters and a count of 2 it is
    // ends[2].
    return text.mid(ends[ends.size() - static_cast<size_t>(count) - 1]);
}

QList<QString> split(const QString& text, qsizetype width, qsizetype* length) {
    QList<QString> pieces;
    if (isSimple(text)) {
        if (length != nullptr) {
            *length = text.size();
        }
        if (width < 1 || text.size() <= width) {
            pieces.append(text);
            return pieces;
        }
        for (qsizetype start = 0; start < text.size(); start += width) {
            pieces.append(text.mid(start, width));
        }
        return pieces;
    }
    const std::vector<qsizetype> ends = boundaries(text);
    const auto count = static_cast<qsizetype>(ends.size());
    if (length != nullptr) {
        *length = count;
    }
    if (width < 1 || count <= width) {
        pieces.append(text);
        return pieces;
    }
    qsizetype pieceStart = 0;
    // Running up to count + width gives the shorter rest its own piece. With 5 clusters and width
    // 2, taken is 2, 4 and 6, and the last is clamped to 5; with 4 clusters it stops after 4.
    for (qsizetype taken = width; taken < count + width; taken += width) {
        const qsizetype end = ends[static_cast<size_t>(std::min(taken, count) - 1)];
        pieces.append(text.mid(pieceStart, end - pieceStart));
        pieceStart = end;
    }
    return pieces;
}

} // namespace corvel::grapheme
