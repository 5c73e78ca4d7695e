#pragma once

#include <QUrl>
#include <QtGlobal>

namespace corvel {

// A link the inline Markdown reader would make from a piece of text: where it leads, exactly as the
// reader builds it, and how many characters of the text it takes.
struct InlineMarkdownLinkSource {
    qsizetype length = 0;
    QUrl link;
};

} // namespace corvel
