#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace corvel::test {

// The glyphs a document draws, sorted: Qt hands them out grouped by font, in an order that differs
// between a document and a bare layout.
inline QList<quint32> sortedGlyphs(const QTextDocument& document) {
    static_cast<void>(document.size());
    QList<quint32> glyphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            for (const QGlyphRun& run : line.glyphRuns(line.textStart(), line.textLength())) {
                glyphs += run.glyphIndexes();
            }
        }
    }
    std::sort(glyphs.begin(), glyphs.end());
    return glyphs;
}

// The glyphs Qt draws for `plain` in `font` on one wide line, sorted.
inline QList<quint32> sortedGlyphs(const QString& plain, const QFont& font) {
    QTextLayout layout(plain, font);
    layout.beginLayout();
    layout.createLine().setLineWidth(100000);
    layout.endLayout();
    QList<quint32> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns(0, static_cast<int>(plain.size()))) {
        glyphs += run.glyphIndexes();
    }
    std::sort(glyphs.begin(), glyphs.end());
    return glyphs;
}

} // namespace corvel::test
