#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>

namespace corvel {

// A stretch of inline Markdown's visible text that is drawn one way: its marks and its link.
struct InlineMarkdownRun {
    enum Mark : std::uint8_t {
        code = 1,
        strong = 2,
        emphasis = 4,
        strikethrough = 8,
    };

    QString text;
    std::uint8_t marks = 0;
    // Empty outside a link; may lack a scheme ("docs/x").
    QUrl link;

    bool has(Mark mark) const { return (marks & mark) != 0; }

    friend bool operator==(const InlineMarkdownRun&, const InlineMarkdownRun&) = default;
};

} // namespace corvel
