#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace corvel::grapheme {

// Lengths as people count characters: grapheme clusters, not code units ("é" written with a combining
// accent and a flag emoji are one each; CR LF is one).
qsizetype length(QStringView text);
// The first `count` grapheme clusters of the text.
QString left(const QString& text, qsizetype count);
// The last `count` grapheme clusters of the text.
QString right(const QString& text, qsizetype count);

// The text cut into consecutive pieces of exactly `width` clusters, the last holding the rest; a text
// of at most `width` clusters (or a width below 1) is its own only piece. `length`, when given,
// receives the text's length, so the caller needs no second pass over it.
QList<QString> split(const QString& text, qsizetype width, qsizetype* length = nullptr);

} // namespace corvel::grapheme
