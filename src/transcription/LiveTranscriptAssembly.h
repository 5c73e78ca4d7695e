#pragma once

#include "transcription/RealtimeFrame.h"
#include "transcription/SpeakerTurn.h"
#include "transcription/TranscriptionOutput.h"
#include "transcription/TurnFold.h"

#include <QList>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace corvel {

// Turns the service's token stream, plus the words held over from an interrupted earlier session, into
// speaker turns and the text shown, and decides whether anything visible changed.
//
// A frame costs what its tail costs, not what the whole meeting costs: the turns of the settled start of
// the final tokens are kept folded, and each frame folds only the final tokens after that point, with the
// held and partial tokens merged in. Should a late token land inside the folded part, the fold is rebuilt
// once from the beginning; the result is the same as rebuilding every frame.
class LiveTranscriptAssembly {
public:
    using Token = RealtimeFrame::Token;

    LiveTranscriptAssembly(double resumeFrom, double bytesPerSecond, const QList<SpeakerTurn>& heldWords);

    // One "tokens" frame. Gives the whole shown output when its text changed, else nothing.
    std::optional<TranscriptionOutput> handleTokens(const QList<Token>& tokens,
                                                    std::optional<qint64> liveFromBytes);

    // Turn-based "final" frames keep their turns here while no token has arrived.
    void setFinalTurns(QList<SpeakerTurn> turns) { turnModeFinalTurns_ = std::move(turns); }
    void raiseLastFinalEnd(double end);

    // Holding a final token, or partial tokens of the latest frame, puts the session in token mode.
    bool inTokenMode() const { return !finalTokens_.empty() || !partialTokens_.empty(); }
    // Turns of the final tokens once a token frame arrived; before that, those of "final" frames.
    QList<SpeakerTurn> finalTurns() const;
    const std::vector<Token>& finalTokens() const { return finalTokens_; }
    const std::vector<Token>& partialTokens() const { return partialTokens_; }
    const std::vector<Token>& heldTokens() const { return heldTokens_; }
    const QString& renderedText() const { return renderedText_; }
    double lastFinalEnd() const { return lastFinalEnd_; }
    double catchUpHeard() const { return catchUpHeard_; }

    // Puts a token where its start time belongs, scanning from the end: ties keep arrival order, a token
    // without a start goes last, and an element without a start is never passed.
    // Gives the index the token went to.
    static size_t insertByTime(std::vector<Token>& tokens, Token token);
    static QList<SpeakerTurn> turns(std::span<const Token> tokens);
    static QList<SpeakerTurn> words(std::span<const Token> tokens);
    static std::vector<Token> tokens(const QList<SpeakerTurn>& words);
    // Drops the held tokens that the heard tokens have covered again.
    static void releaseHeld(std::vector<Token>& held, std::span<const Token> heardFirst,
                            std::span<const Token> heardSecond = {});
    static QList<SpeakerTurn> orderedByTime(QList<SpeakerTurn> turns);
    static TranscriptionOutput output(const QList<SpeakerTurn>& turns);

    // Equal, or canonically equivalent.
    static bool equivalent(const QString& a, const QString& b);

private:
    // Merges a held or partial token into the unfolded tail; false when it belongs inside the folded part.
    bool insertIntoTail(std::vector<Token>& tail, Token token) const;
    void resetFold();
    void advanceFold(size_t count);

    double resumeFrom_;
    double bytesPerSecond_;
    std::vector<Token> finalTokens_;
    std::vector<Token> partialTokens_;
    std::vector<Token> heldTokens_;
    QString renderedText_;
    QList<SpeakerTurn> turnModeFinalTurns_;
    bool tokenFrameSeen_ = false;
    // The fold of finalTokens_[0, foldedCount_).
    TurnFold folded_;
    size_t foldedCount_ = 0;
    double lastFinalEnd_ = 0;
    double catchUpHeard_ = 0;
};

} // namespace corvel
