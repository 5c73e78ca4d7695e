#pragma once

#include <QString>
#include <QStringView>

namespace corvel::grapheme {

// Lengths as people count characters: grapheme clusters, not code units ("é" written with a combining
// accent and a flag emoji are one each).
qsizetype length(QStringView text);
// The first `count` grapheme clusters of the text.
QString left(const QString& text, qsizetype count);

} // namespace corvel::grapheme
