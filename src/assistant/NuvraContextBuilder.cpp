/*
 * Cuts a transcript down to a character budget for one question. build returns the trimmed
 * transcript untouched when it fits; otherwise passageTexts divides it, long passages are split to
 * splitWidth, and NuvraContextSelection picks among the pieces. Nothing is kept between calls.
 */
#include "assistant/NuvraContextBuilder.h"

#include "assistant/NuvraContextSelection.h"
#include "transcription/GraphemeText.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace corvel {

namespace {

constexpr qsizetype kMinimumSplitWidth = 1000;

} // namespace

QList<QString> NuvraContextBuilder::passageTexts(const QString& trimmedTranscript,
                                                 const QList<SpeakerTurn>& speakerTurns,
                                                 bool keepEmptyTranscript) {
    QList<QString> texts;
    // Turns take precedence: the transcript is divided only when no turn has text.
    for (const SpeakerTurn& turn : speakerTurns) {
        const QString text = NuvraContextSelection::trimmed(turn.text);
        if (text.isEmpty()) {
            continue;
        }
        const QString speaker = NuvraContextSelection::trimmed(turn.speaker);
        texts.append(speaker.isEmpty() ? text : speaker + QStringLiteral(": ") + text);
    }
    if (!texts.isEmpty()) {
        return texts;
    }
    // Extra blank lines leave empty pieces, which are skipped: "a\n\n\n\nb" gives "a" and "b".
    for (const QString& piece : trimmedTranscript.split(QStringLiteral("\n\n"))) {
        const QString text = NuvraContextSelection::trimmed(piece);
        if (!text.isEmpty()) {
            texts.append(text);
        }
    }
    if (texts.isEmpty() && (keepEmptyTranscript || !trimmedTranscript.isEmpty())) {
        texts.append(trimmedTranscript);
    }
    return texts;
}

qsizetype NuvraContextBuilder::splitWidth() const {
    // A recent budget of 6000 gives 2000; one of 2400 would give 800 and is raised to 1000.
    return std::max(kMinimumSplitWidth, recentCharacterBudget / 3);
}

NuvraContextSnapshot NuvraContextBuilder::build(const QString& query, const QString& transcript,
                                                const QList<SpeakerTurn>& speakerTurns,
                                                qint64 transcriptVersion,
                                                const QDateTime& transcriptUpdatedAt) const {
    const QString trimmed = NuvraContextSelection::trimmed(transcript);
    const qsizetype total = grapheme::length(trimmed);
    if (total <= characterBudget) {
        return {trimmed, transcriptVersion, transcriptUpdatedAt, total};
    }

    QList<NuvraContextSelection::Passage> passages;
    const qsizetype width = splitWidth();
    for (const QString& text : passageTexts(trimmed, speakerTurns, true)) {
        qsizetype length = 0;
        const QList<QString> pieces = grapheme::split(text, width, &length);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const bool last = i == pieces.size() - 1;
            // Every piece but the last is full, so lengths need no second count: 2500 characters
            // at width 1000 give 1000, 1000 and 2500 - 2 * 1000 = 500.
            passages.append({pieces.at(i), last ? length - width * (pieces.size() - 1) : width});
        }
    }

    std::vector<QSet<QString>> terms(static_cast<size_t>(passages.size()));
    // A separate flag is needed because an empty set is a valid result for a passage without
    // significant terms.
    std::vector<bool> computed(static_cast<size_t>(passages.size()), false);
    // Finds a passage's terms on first request and keeps them. The reference it returns stays
    // valid because the vector never grows.
    const auto termsAt = [&](qsizetype index) -> const QSet<QString>& {
        const auto slot = static_cast<size_t>(index);
        if (!computed[slot]) {
            terms[slot] = NuvraContextSelection::significantTerms(passages.at(index).text);
            computed[slot] = true;
        }
        return terms[slot];
    };
    const QString selected =
        NuvraContextSelection::select(passages, query, characterBudget, recentCharacterBudget, termsAt);
    // The total is the length of the whole trimmed transcript, not of the selection.
    return {selected, transcriptVersion, transcriptUpdatedAt, total};
}

} // namespace corvel
