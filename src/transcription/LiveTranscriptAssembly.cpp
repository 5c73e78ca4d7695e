/*
 * Merges final, partial and held tokens by start time and renders them as speaker turns.
 * handleTokens drives it: it sorts a frame's tokens into finals, which pile up, and partials,
 * which replace the previous ones, then releases held tokens that have been heard again, folds the
 * tail and compares the text with what was shown last. folded_ and foldedCount_ must change
 * together, since the fold stands for exactly that many leading final tokens. The static helpers
 * convert between tokens and turns and keep no state.
 */
#include "transcription/LiveTranscriptAssembly.h"

#include <algorithm>

namespace corvel {

namespace {

// Where insertByTime puts `token`: scanning from the end, after every element that starts no later
// and never past an element without a start; a token without a start goes last.
std::vector<LiveTranscriptAssembly::Token>::iterator
placeByTime(std::vector<LiveTranscriptAssembly::Token>& tokens, const LiveTranscriptAssembly::Token& token) {
    auto position = tokens.end();
    if (!token.startTime)
        return position;
    while (position != tokens.begin()) {
        const auto& previous = *(position - 1);
        if (!previous.startTime || *previous.startTime <= *token.startTime)
            break;
        --position;
    }
    return position;
}

// Gives nothing when no token carries an end time, which releaseHeld treats as its own case.
std::optional<double> latestEnd(std::span<const LiveTranscriptAssembly::Token> tokens) {
    std::optional<double> latest;
    for (const auto& token : tokens) {
        if (token.endTime && (!latest || *token.endTime > *latest))
            latest = token.endTime;
    }
    return latest;
}

} // namespace

LiveTranscriptAssembly::LiveTranscriptAssembly(double resumeFrom, double bytesPerSecond,
                                               const QList<SpeakerTurn>& heldWords)
    : resumeFrom_(resumeFrom)
    , bytesPerSecond_(bytesPerSecond)
    , heldTokens_(tokens(heldWords)) {}

void LiveTranscriptAssembly::raiseLastFinalEnd(double end) {
    lastFinalEnd_ = std::max(lastFinalEnd_, end);
}

// An empty frame changes nothing, so the earlier partials stay. A frame whose tokens are all
// skipped still clears the partials and still counts as a token frame.
std::optional<TranscriptionOutput> LiveTranscriptAssembly::handleTokens(const QList<Token>& tokens,
                                                                        std::optional<qint64> liveFromBytes) {
    if (tokens.isEmpty())
        return std::nullopt;
    tokenFrameSeen_ = true;
    std::vector<Token> partials;
    for (const Token& token : tokens) {
        // Tokens ending at or before the resume point are skipped: with resumeFrom 12.0, one
        // ending at 12.0 goes and one ending at 12.1 stays. A token without an end time can't be
        // judged and is kept.
        if (token.endTime && *token.endTime <= resumeFrom_)
            continue;
        if (!token.isFinal) {
            partials.push_back(token);
            continue;
        }
        if (token.endTime)
            raiseLastFinalEnd(*token.endTime);
        // The live point is turned from bytes into seconds. At 32000 bytes per second, 320000
        // bytes is 10 s, so a final token starting at 9.8 s counts as catch-up audio and its end
        // raises catchUpHeard_.
        if (token.startTime && token.endTime && liveFromBytes &&
            *token.startTime < static_cast<double>(*liveFromBytes) / bytesPerSecond_)
            catchUpHeard_ = std::max(catchUpHeard_, *token.endTime);
        // A late token inside the folded part: only a rebuild keeps the fold true.
        if (insertByTime(finalTokens_, token) < foldedCount_)
            resetFold();
    }
    partialTokens_ = std::move(partials);
    // This runs after both lists have been updated, so the new frame's own tokens can release held
    // ones before they are merged below.
    releaseHeld(heldTokens_, finalTokens_, partialTokens_);

    std::vector<Token> tail;
    bool fits = false;
    // At most two passes: after resetFold the tail holds every final token and foldedCount_ is 0,
    // in which case insertIntoTail can't refuse a token.
    while (!fits) {
        tail.assign(finalTokens_.begin() + static_cast<std::ptrdiff_t>(foldedCount_), finalTokens_.end());
        fits = true;
        for (const auto* group : {&heldTokens_, &partialTokens_}) {
            for (const Token& token : *group)
                fits = fits && insertIntoTail(tail, token);
        }
        if (!fits)
            resetFold();
    }
    // The tail is added to a copy, because its held and partial tokens may be gone in the next
    // frame and must not enter the lasting fold.
    TurnFold shown = folded_;
    for (const Token& token : tail)
        shown.add(token);
    // The settled part grows up to the first merged token, less a margin for final tokens that arrive a
    // little out of order.
    const auto leadingFinals = static_cast<size_t>(
        std::find_if(tail.begin(), tail.end(), [](const Token& t) { return !t.isFinal; }) - tail.begin());
    constexpr size_t margin = 64;
    // With 100 tokens folded and 80 finals leading the tail, the fold moves to 116 and leaves 64
    // finals open to late neighbours.
    if (leadingFinals > margin)
        advanceFold(foldedCount_ + leadingFinals - margin);

    QString rendered = shown.joinedTexts(QLatin1Char('\n'));
    // Only the turn texts are compared. The line feeds make a moved turn break count as a change,
    // although the space-joined transcript may be the same.
    if (equivalent(rendered, renderedText_))
        return std::nullopt;
    renderedText_ = std::move(rendered);
    return TranscriptionOutput{shown.joinedTexts(QLatin1Char(' ')), shown.turns(), {}};
}

// A token is refused when it would go to the front of the tail and the last folded token starts
// later, for example at 8.0 s against the token's 7.5 s. The tail is unchanged in that case.
bool LiveTranscriptAssembly::insertIntoTail(std::vector<Token>& tail, Token token) const {
    const auto position = placeByTime(tail, token);
    if (token.startTime && position == tail.begin() && foldedCount_ > 0) {
        const Token& boundary = finalTokens_[foldedCount_ - 1];
        if (boundary.startTime && *boundary.startTime > *token.startTime)
            return false;
    }
    tail.insert(position, std::move(token));
    return true;
}

// The final tokens themselves stay, so the next tail begins at index 0 and the fold can be built
// again.
void LiveTranscriptAssembly::resetFold() {
    folded_ = TurnFold();
    foldedCount_ = 0;
}

void LiveTranscriptAssembly::advanceFold(size_t count) {
    for (; foldedCount_ < count && foldedCount_ < finalTokens_.size(); ++foldedCount_)
        folded_.add(finalTokens_[foldedCount_]);
}

QList<SpeakerTurn> LiveTranscriptAssembly::finalTurns() const {
    if (!tokenFrameSeen_)
        return turnModeFinalTurns_;
    // Only the unfolded tail is folded here; the folded turns are copied once, into the answer, and
    // not at all when the tail adds none.
    TurnFold tail = folded_.continuation();
    for (size_t i = foldedCount_; i < finalTokens_.size(); ++i)
        tail.add(finalTokens_[i]);
    QList<SpeakerTurn> tailTurns = tail.turns();
    const QList<SpeakerTurn>& closed = folded_.closedTurns();
    if (tailTurns.isEmpty())
        return closed;
    if (closed.isEmpty())
        return tailTurns;
    QList<SpeakerTurn> turns;
    turns.reserve(closed.size() + tailTurns.size());
    turns.append(closed);
    for (SpeakerTurn& turn : tailTurns)
        turns.append(std::move(turn));
    return turns;
}

size_t LiveTranscriptAssembly::insertByTime(std::vector<Token>& tokens, Token token) {
    const auto position = placeByTime(tokens, token);
    // The index is taken before the insertion, which may invalidate the iterator.
    const auto index = static_cast<size_t>(position - tokens.begin());
    tokens.insert(position, std::move(token));
    return index;
}

QList<SpeakerTurn> LiveTranscriptAssembly::turns(std::span<const Token> tokens) {
    TurnFold fold;
    for (const Token& token : tokens)
        fold.add(token);
    return fold.turns();
}

// Drops tokens without text and orders the rest by start time. A missing speaker becomes an empty
// string, which tokens() turns back into a missing one.
QList<SpeakerTurn> LiveTranscriptAssembly::words(std::span<const Token> tokens) {
    std::vector<Token> ordered;
    for (const Token& token : tokens) {
        if (!token.text.isEmpty())
            insertByTime(ordered, token);
    }
    QList<SpeakerTurn> result;
    result.reserve(static_cast<qsizetype>(ordered.size()));
    for (const Token& token : ordered)
        result.append({token.speaker.value_or(QString()), token.text, token.startTime, token.endTime});
    return result;
}

// Words without text or a start time are left out, as they could not be placed by time. The
// results are marked not final, which keeps them out of the settled fold.
std::vector<LiveTranscriptAssembly::Token> LiveTranscriptAssembly::tokens(const QList<SpeakerTurn>& words) {
    std::vector<Token> result;
    for (const SpeakerTurn& word : words) {
        if (word.text.isEmpty() || !word.startTime)
            continue;
        result.push_back({word.text, word.startTime, word.endTime,
                          word.speaker.isEmpty() ? std::nullopt : std::optional(word.speaker), false});
    }
    return result;
}

void LiveTranscriptAssembly::releaseHeld(std::vector<Token>& held, std::span<const Token> heardFirst,
                                         std::span<const Token> heardSecond) {
    const std::optional<double> heldEnd = latestEnd(held);
    if (!heldEnd) {
        held.clear();
        return;
    }
    std::optional<double> heardEnd;
    for (const auto heard : {heardFirst, heardSecond}) {
        for (const Token& token : heard) {
            if (token.startTime && *token.startTime < *heldEnd && token.endTime &&
                (!heardEnd || *token.endTime > *heardEnd))
                heardEnd = token.endTime;
        }
    }
    if (!heardEnd)
        return;
    std::erase_if(held, [&](const Token& token) {
        return token.startTime ? *token.startTime < *heardEnd : *heardEnd > 0;
    });
}

QList<SpeakerTurn> LiveTranscriptAssembly::orderedByTime(QList<SpeakerTurn> turns) {
    // The rule leaves untimed turns incomparable with everything, which is no strict weak order, so
    // std::stable_sort may not be used; a plain merge sort applies the rule as written and is stable.
    const auto before = [](const SpeakerTurn& a, const SpeakerTurn& b) {
        return a.startTime && b.startTime && *a.startTime < *b.startTime;
    };
    // Each pass merges neighbouring runs of width 1, 2, 4 and so on into the buffer, then swaps,
    // so turns holds the latest result. The right run goes first only when it is strictly earlier,
    // which keeps equal and untimed turns in order.
    QList<SpeakerTurn> buffer(turns.size());
    for (qsizetype width = 1; width < turns.size(); width *= 2) {
        for (qsizetype low = 0; low < turns.size(); low += 2 * width) {
            const qsizetype mid = std::min(low + width, turns.size());
            const qsizetype high = std::min(low + 2 * width, turns.size());
            qsizetype left = low;
            qsizetype right = mid;
            qsizetype out = low;
            while (left < mid && right < high)
                buffer[out++] = before(turns[right], turns[left]) ? turns[right++] : turns[left++];
            while (left < mid)
                buffer[out++] = turns[left++];
            while (right < high)
                buffer[out++] = turns[right++];
        }
        turns.swap(buffer);
    }
    return turns;
}

TranscriptionOutput LiveTranscriptAssembly::output(const QList<SpeakerTurn>& turns) {
    QStringList texts;
    texts.reserve(turns.size());
    for (const SpeakerTurn& turn : turns)
        texts.append(turn.text);
    return {texts.join(QLatin1Char(' ')), turns, {}};
}

bool LiveTranscriptAssembly::equivalent(const QString& a, const QString& b) {
    if (a == b)
        return true;
    // Only the stretch that differs needs normalising. A line feed never combines with its neighbours,
    // so widening the stretch to the surrounding line feeds gives the same answer as normalising all.
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The limit keeps the suffix from overlapping the prefix when the shorter text is used up by
    // both.
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    // For "x\nab" and "x\nac" the prefix is 3 and begin becomes 2, so only "ab" and "ac" are
    // compared. A prefix of 0 is handled apart because lastIndexOf takes -1 as the last character.
    const qsizetype begin = prefix == 0 ? 0 : a.lastIndexOf(QLatin1Char('\n'), prefix - 1) + 1;
    const qsizetype lineEndInA = a.indexOf(QLatin1Char('\n'), a.size() - suffix);
    const qsizetype endA = lineEndInA < 0 ? a.size() : lineEndInA;
    // The line feed found lies in the shared suffix, so its place in b differs from that in a by
    // the difference of the lengths.
    const qsizetype endB = lineEndInA < 0 ? b.size() : lineEndInA - a.size() + b.size();
    return a.sliced(begin, endA - begin).normalized(QString::NormalizationForm_C) ==
           b.sliced(begin, endB - begin).normalized(QString::NormalizationForm_C);
}

} // namespace corvel
