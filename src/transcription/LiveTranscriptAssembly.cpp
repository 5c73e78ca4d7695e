#include "transcription/LiveTranscriptAssembly.h"

#include <algorithm>

namespace corvel {

namespace {

bool isTrimmable(QChar c) {
    const char16_t u = c.unicode();
    if (u == u'\t' || (u >= 0x0A && u <= 0x0D) || u == 0x85)
        return true;
    const auto category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// The fold that builds turns one token at a time.
class TurnFold {
public:
    void add(const LiveTranscriptAssembly::Token& token) {
        if (token.text.isEmpty())
            return;
        const QString own = token.speaker ? LiveTranscriptAssembly::trimmed(*token.speaker) : QString();
        const QString speaker = !own.isEmpty() ? own : (open_ ? speaker_ : QStringLiteral("Speaker"));
        if (open_ && !LiveTranscriptAssembly::equivalent(speaker, speaker_))
            close();
        if (!open_) {
            open_ = true;
            speaker_ = speaker;
            text_.clear();
            start_ = token.startTime;
            end_.reset();
        }
        text_ += token.text;
        if (token.endTime)
            end_ = token.endTime;
    }

    QList<SpeakerTurn> finish() {
        close();
        return std::move(turns_);
    }

private:
    void close() {
        if (!open_)
            return;
        open_ = false;
        const QString text = LiveTranscriptAssembly::trimmed(text_);
        if (!text.isEmpty())
            turns_.append({speaker_, text, start_, end_});
    }

    QList<SpeakerTurn> turns_;
    bool open_ = false;
    QString speaker_;
    QString text_;
    std::optional<double> start_;
    std::optional<double> end_;
};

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

std::optional<TranscriptionOutput> LiveTranscriptAssembly::handleTokens(const QList<Token>& tokens,
                                                                        std::optional<qint64> liveFromBytes) {
    if (tokens.isEmpty())
        return std::nullopt;
    std::vector<Token> partials;
    for (const Token& token : tokens) {
        if (token.endTime && *token.endTime <= resumeFrom_)
            continue;
        if (!token.isFinal) {
            partials.push_back(token);
            continue;
        }
        if (token.endTime)
            raiseLastFinalEnd(*token.endTime);
        if (token.startTime && token.endTime && liveFromBytes &&
            *token.startTime < static_cast<double>(*liveFromBytes) / bytesPerSecond_)
            catchUpHeard_ = std::max(catchUpHeard_, *token.endTime);
        insertByTime(finalTokens_, token);
    }
    partialTokens_ = std::move(partials);
    finalTurns_ = turns(finalTokens_);
    releaseHeld(heldTokens_, finalTokens_, partialTokens_);

    std::vector<Token> shown = finalTokens_;
    for (const Token& token : heldTokens_)
        insertByTime(shown, token);
    for (const Token& token : partialTokens_)
        insertByTime(shown, token);
    const QList<SpeakerTurn> shownTurns = turns(shown);
    QStringList texts;
    texts.reserve(shownTurns.size());
    for (const SpeakerTurn& turn : shownTurns)
        texts.append(turn.text);
    QString rendered = texts.join(QLatin1Char('\n'));
    if (equivalent(rendered, renderedText_))
        return std::nullopt;
    renderedText_ = std::move(rendered);
    return output(shownTurns);
}

void LiveTranscriptAssembly::insertByTime(std::vector<Token>& tokens, Token token) {
    if (!token.startTime) {
        tokens.push_back(std::move(token));
        return;
    }
    auto position = tokens.end();
    while (position != tokens.begin()) {
        const Token& previous = *(position - 1);
        if (!previous.startTime || *previous.startTime <= *token.startTime)
            break;
        --position;
    }
    tokens.insert(position, std::move(token));
}

QList<SpeakerTurn> LiveTranscriptAssembly::turns(std::span<const Token> tokens) {
    TurnFold fold;
    for (const Token& token : tokens)
        fold.add(token);
    return fold.finish();
}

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

QString LiveTranscriptAssembly::trimmed(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text[begin]))
        ++begin;
    while (end > begin && isTrimmable(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

bool LiveTranscriptAssembly::equivalent(const QString& a, const QString& b) {
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace corvel
