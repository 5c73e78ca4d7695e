/*
 * Joins the text of the parsed runs, leaving out their marks and links, and trims both ends.
 */
#include "assistant/InlineMarkdownText.h"

#include "assistant/InlineMarkdown.h"

namespace corvel::InlineMarkdownText {

QString visibleText(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const InlineMarkdownRun& run : InlineMarkdown::parse(text)) {
        out += run.text;
    }
    return out.trimmed();
}

} // namespace corvel::InlineMarkdownText
