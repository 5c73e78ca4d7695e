#include "ui/design/RichMarkdownPresentationStyle.h"

#include "ui/design/CorvelTypography.h"
#include "ui/design/TextShaping.h"

namespace corvel {

namespace {
bool isSummary(RichMarkdownPresentationStyle style) {
    return style == RichMarkdownPresentationStyle::summary;
}

// An answer streams into one paragraph that is laid out again on every delta, and a long history
// lays out every saved one; both skip shaping where the text allows, saved answers too, so that a
// finished answer does not reflow when it becomes a saved row.
QFont answerFont(QFont font) {
    return TextShaping::unshaped(std::move(font));
}
} // namespace

QFont richMarkdownBodyFont(RichMarkdownPresentationStyle style) {
    return isSummary(style) ? CorvelTypography::text(14, QFont::Normal)
                            : answerFont(CorvelTypography::text(13, QFont::Normal));
}

QFont richMarkdownHeadingFont(RichMarkdownPresentationStyle style) {
    return isSummary(style) ? CorvelTypography::text(16, QFont::DemiBold)
                            : answerFont(CorvelTypography::text(13, QFont::DemiBold));
}

int richMarkdownBlockSpacing(RichMarkdownPresentationStyle style) {
    return isSummary(style) ? 18 : 10;
}

int richMarkdownListRowSpacing(RichMarkdownPresentationStyle style) {
    return isSummary(style) ? 8 : 6;
}

} // namespace corvel
