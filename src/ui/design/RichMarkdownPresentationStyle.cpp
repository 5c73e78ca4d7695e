#include "ui/design/RichMarkdownPresentationStyle.h"

#include "ui/design/CorvelTypography.h"

namespace corvel {

namespace {
bool isSummary(RichMarkdownPresentationStyle style) {
    return style == RichMarkdownPresentationStyle::summary;
}
} // namespace

QFont richMarkdownBodyFont(RichMarkdownPresentationStyle style) {
    return CorvelTypography::text(isSummary(style) ? 14 : 13, QFont::Normal);
}

QFont richMarkdownHeadingFont(RichMarkdownPresentationStyle style) {
    return CorvelTypography::text(isSummary(style) ? 16 : 13, QFont::DemiBold);
}

int richMarkdownBlockSpacing(RichMarkdownPresentationStyle style) {
    return isSummary(style) ? 18 : 10;
}

int richMarkdownListRowSpacing(RichMarkdownPresentationStyle style) {
    return isSummary(style) ? 8 : 6;
}

} // namespace corvel
