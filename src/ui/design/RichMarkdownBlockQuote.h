#pragma once

#include "ui/design/RichMarkdownPresentationStyle.h"

#include <QUrl>
#include <QWidget>

#include <functional>

namespace corvel {

class RichMarkdownInlineText;

// An answer's quote: a 2 wide bar in the input-border colour beside the text in italic body type and
// the secondary colour, 8 apart, tops aligned. Main thread.
class RichMarkdownBlockQuote : public QWidget {
    Q_OBJECT

public:
    explicit RichMarkdownBlockQuote(RichMarkdownPresentationStyle style, QWidget* parent = nullptr);

    void setText(const QString& markdown);
    void setOpenURL(std::function<void(const QUrl&)> openURL);

    QWidget* bar() const { return bar_; }
    RichMarkdownInlineText* text() const { return text_; }

private:
    QWidget* bar_;
    RichMarkdownInlineText* text_;
};

} // namespace corvel
