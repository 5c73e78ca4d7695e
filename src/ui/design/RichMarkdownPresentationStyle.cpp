#include "ui/design/RichMarkdownPresentationStyle.h"

#include "ui/design/CorvelTextRole.h"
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
    return isSummary(style) ? textRoleFont(CorvelTextRole::lead)
                            : answerFont(textRoleFont(CorvelTextRole::body));
}

QFont richMarkdownHeadingFont(RichMarkdownPresentationStyle style) {
    return isSummary(style) ? textRoleFont(CorvelTextRole::documentHeading)
                            : answerFont(textRoleFont(CorvelTextRole::heading));
}

int richMarkdownBlockSpacing(RichMarkdownPresentationStyle style) {
    return isSummary(style) ? 18 : 10;
}

int richMarkdownListRowSpacing(RichMarkdownPresentationStyle style) {
    return isSummary(style) ? 8 : 6;
}

} // namespace corvel
