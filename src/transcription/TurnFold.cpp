/*
 * Folds tokens into speaker turns. add() extends the open turn, or closes it first when the
 * speaker changes; close() trims the text and appends it to the closed list and to two
 * ready-joined strings. turns() and joinedTexts() add the open turn to copies of these, so reading
 * doesn't disturb the fold.
 */
#include "transcription/TurnFold.h"

#include "transcription/LiveTranscriptAssembly.h"

namespace corvel {

namespace {

void appendJoined(QString& joined, QChar separator, const QString& text) {
    if (!joined.isEmpty())
        joined += separator;
    joined += text;
}

} // namespace

void TurnFold::add(const RealtimeFrame::Token& token) {
    if (token.text.isEmpty())
        return;
    const QString own = token.speaker ? token.speaker->trimmed() : QString();
    // A token without a speaker continues the open turn; with none open it starts one under
    // "Speaker".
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
    // A token without an end time keeps the last known end.
    if (token.endTime)
        end_ = token.endTime;
}

void TurnFold::close() {
    if (!open_)
        return;
    open_ = false;
    const QString text = openText();
    // A turn of white space alone is dropped and leaves no stray separator.
    if (text.isEmpty())
        return;
    closed_.append({speaker_, text, start_, end_});
    appendJoined(closedShown_, QLatin1Char('\n'), text);
    appendJoined(closedTranscript_, QLatin1Char(' '), text);
}

QString TurnFold::openText() const {
    return text_.trimmed();
}

QList<SpeakerTurn> TurnFold::turns() const {
    QList<SpeakerTurn> result = closed_;
    if (open_) {
        if (QString text = openText(); !text.isEmpty())
            result.append({speaker_, std::move(text), start_, end_});
    }
    return result;
}

TurnFold TurnFold::continuation() const {
    TurnFold next;
    next.open_ = open_;
    next.speaker_ = speaker_;
    next.text_ = text_;
    next.start_ = start_;
    next.end_ = end_;
    return next;
}

QString TurnFold::joinedTexts(QChar separator) const {
    // Closed texts are kept joined by line feed and by space, so the separator must be one of
    // these two.
    QString joined = separator == QLatin1Char('\n') ? closedShown_ : closedTranscript_;
    if (open_) {
        if (const QString text = openText(); !text.isEmpty())
            appendJoined(joined, separator, text);
    }
    return joined;
}

} // namespace corvel
