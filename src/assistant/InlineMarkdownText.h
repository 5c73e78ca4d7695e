#pragma once

#include <QString>
#include <QStringView>

namespace corvel {

// The visible characters of a text read as inline-only CommonMark: emphasis and strong delimiter
// runs, code-span backticks, link and image brackets with their destinations and titles, autolink
// angle brackets, backslash escapes and character references are taken out; block syntax ("# ",
// "- ", "+ ") and every white-space character stay as written. Raw HTML stays as text. Pure; any
// thread.
namespace InlineMarkdownText {

QString visibleText(QStringView text);

} // namespace InlineMarkdownText

} // namespace corvel
