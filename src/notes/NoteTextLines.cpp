/*
 * Splits a text into lines and keeps each line's own break beside it, so untouched lines are
 * written back with the endings they had. The two lists run in parallel and must change together,
 * because text() joins them by index.
 */
#include "notes/NoteTextLines.h"

#include "assistant/MarkdownLines.h"

namespace corvel {

NoteTextLines::NoteTextLines(QStringView text) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!markdown::isNewline(text[i])) {
            continue;
        }
        const bool crlf = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
        const qsizetype length = crlf ? 2 : 1;
        lines_.append(text.sliced(start, i - start).toString());
        const QString lineBreak = text.sliced(i, length).toString();
        // The first CRLF, LF or CR sets the break for inserted lines; other separators are kept
        // but never become the default.
        if (defaultBreak_.isEmpty() &&
            (crlf || lineBreak == QLatin1String("\n") || lineBreak == QLatin1String("\r"))) {
            defaultBreak_ = lineBreak;
        }
        breaks_.append(lineBreak);
        // The loop's own increment adds the last step: a CRLF at 3 moves i to 4 here, the next
        // line starts at 5, and the loop resumes there.
        i += length - 1;
        start = i + 1;
    }
    // Runs even when nothing is left, so "a\n" gives the lines "a" and "", and an empty text gives
    // one empty line.
    lines_.append(text.sliced(start).toString());
    breaks_.append(QString());
    if (defaultBreak_.isEmpty()) {
        defaultBreak_ = QStringLiteral("\n");
    }
}

void NoteTextLines::replace(qsizetype index, const QString& line) {
    lines_[index] = line;
}

void NoteTextLines::insert(qsizetype index, const QString& line) {
    if (lines_.isEmpty()) {
        lines_.append(line);
        breaks_.append(QString());
        return;
    }
    if (index >= lines_.size()) {
        // The line that was last gains a break; the new last line keeps the old ending.
        const QString ending = breaks_.last();
        breaks_.last() = defaultBreak_;
        lines_.append(line);
        breaks_.append(ending);
        return;
    }
    lines_.insert(index, line);
    breaks_.insert(index, defaultBreak_);
}

void NoteTextLines::remove(qsizetype first, qsizetype count) {
    if (count <= 0) {
        return;
    }
    const bool removesLast = first + count >= lines_.size();
    // Needs at least one line. Removing "b" from "a\nb" hands its empty ending to "a", so no stray
    // line feed remains at the end.
    const QString ending = breaks_.last();
    lines_.remove(first, count);
    breaks_.remove(first, count);
    if (removesLast && !breaks_.isEmpty()) {
        breaks_.last() = ending;
    }
}

QString NoteTextLines::text() const {
    QString out;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        out += lines_[i];
        out += breaks_[i];
    }
    return out;
}

} // namespace corvel
