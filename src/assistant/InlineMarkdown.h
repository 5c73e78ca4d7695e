#pragma once

#include "assistant/InlineMarkdownLinkSource.h"
#include "assistant/InlineMarkdownRun.h"

#include <QList>
#include <QStringView>

#include <optional>

namespace corvel {

// Text read as inline-only CommonMark with strikethrough: emphasis and strong delimiter runs, "~" and
// "~~" strikethrough, code spans, links (inline and autolinks, e-mail ones as "mailto:"), images (their
// alternative text), backslash escapes and character references. Block syntax ("# ", "- ") and every
// white-space character stay as written, raw HTML stays as text. Never fails: what does not form a
// construct is text. Pure; any thread; linear in the text: no look-ahead reads
// further than the construct it looks for can reach, and what one look finds is remembered.
namespace InlineMarkdown {

// The visible text in order, split where marks or link change; adjacent runs always differ.
QList<InlineMarkdownRun> parse(QStringView text);

// The link an inline link's tail ("(destination "title")") starting at `at`, on its "(", makes when a
// "]" closes a label right before it; nothing when no tail starts there.
std::optional<InlineMarkdownLinkSource> linkTailAt(QStringView text, qsizetype at);

// The link an autolink starting at `at`, on its "<", makes; nothing when none starts there.
std::optional<InlineMarkdownLinkSource> autolinkAt(QStringView text, qsizetype at);

} // namespace InlineMarkdown

} // namespace corvel
