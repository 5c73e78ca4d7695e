#pragma once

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

} // namespace SummaryMarkdownFormatter

} // namespace corvel
