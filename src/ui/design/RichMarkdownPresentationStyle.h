#pragma once

#include <QFont>

#include <cstdint>

namespace corvel {

// The two sizes Markdown content is drawn in: a note's summary and the assistant's answers.
enum class RichMarkdownPresentationStyle : std::uint8_t { summary, assistant };

// Answers' fonts ask to skip text shaping, which their texts grant only where they read right without
// it (see TextShaping).
// Inter Regular: 14 for summaries, 13 for answers.
QFont richMarkdownBodyFont(RichMarkdownPresentationStyle style);
// Inter SemiBold: 16 for summaries, 13 for answers.
QFont richMarkdownHeadingFont(RichMarkdownPresentationStyle style);
// Between blocks: 18 and 10.
int richMarkdownBlockSpacing(RichMarkdownPresentationStyle style);
// Between list rows: 8 and 6.
int richMarkdownListRowSpacing(RichMarkdownPresentationStyle style);

} // namespace corvel
