#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace corvel {

// A note file's text as lines that remember their own line breaks, for rewrites that change a few
// lines and must give back every other byte as it was: a "\r\n" stays one break, and a line
// separator, form feed or vertical tab inside a line of text is written back as that character. A
// line added by an edit ends with the file's own kind of break ("\r\n", "\n" or "\r", the first
// found; "\n" in a file without one).
class NoteTextLines {
public:
    explicit NoteTextLines(QStringView text);

    // The lines without their breaks, as the Markdown readers take them.
    const QStringList& lines() const { return lines_; }
    qsizetype size() const { return lines_.size(); }

    void replace(qsizetype index, const QString& line);
    // Inserts `line` before the line at `index` (at the end when `index` is size()).
    void insert(qsizetype index, const QString& line);
    // Removes `count` lines from `first`.
    void remove(qsizetype first, qsizetype count);

    QString text() const;

private:
    QStringList lines_;
    // The break after each line; the last line's is empty when the text does not end with one.
    QStringList breaks_;
    QString defaultBreak_;
};

} // namespace corvel
