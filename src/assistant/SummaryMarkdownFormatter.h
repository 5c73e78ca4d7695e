#pragma once

#include "assistant/SummaryChecklistItem.h"
#include "assistant/SummaryContentBlock.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace corvel {

// Summary Markdown as note files embed it under their "## Summary" heading. Pure; any thread.
namespace SummaryMarkdownFormatter {

// Drops leading "summary" headings, turns every heading into a "### " heading with a blank line
// before it, shrinks runs of blank lines to one and removes blank lines at both ends. Never fails;
// a text without a non-blank line gives the empty string.
QString normalizeForEmbedding(QStringView markdown);

// The text of a Markdown heading line (already trimmed): "## Title" gives "Title"; nothing when the
// line is no heading.
std::optional<QString> parseHeadingText(QStringView trimmedLine);

// Normalises the text as above and reads it line by line into paragraphs, headings, lists,
// checklists, code blocks and quotes. Lists never nest or continue onto the next line; every block
// gets a fresh id. Never fails.
QList<SummaryContentBlock> parseBlocks(QStringView markdown);

// What a copied summary puts on the clipboard: evidence markers removed, then each block as HTML
// (one fragment, no document), or the whole text as one inline run when it holds no block.
QString htmlText(QStringView markdown);
// The same as plain text: marks removed, blocks separated by one blank line.
QString plainText(QStringView markdown);

// The line steps of parseBlocks, on an already trimmed line.
std::optional<SummaryChecklistItem> parseChecklistItem(QStringView trimmedLine);
std::optional<QString> parseBulletItem(QStringView trimmedLine);
std::optional<QString> parseOrderedItem(QStringView trimmedLine);

} // namespace SummaryMarkdownFormatter

} // namespace corvel
