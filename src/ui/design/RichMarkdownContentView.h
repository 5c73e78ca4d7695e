#pragma once

#include "assistant/SummaryContentBlock.h"
#include "ui/design/MarkdownLinkRouting.h"
#include "ui/design/RichMarkdownPresentationStyle.h"

#include <QList>
#include <QUrl>
#include <QWidget>

class QVBoxLayout;

namespace corvel {

class ExternalURLOpener;

// Parsed Markdown (an assistant answer) as one widget per block, stacked 18 (summary) or 10 (answers)
// apart, as tall as its content at the width it is given. Blocks are kept by position: an update
// leaves equal blocks untouched, updates a block of the same kind in place and rebuilds only the rest,
// so a streamed answer re-renders only its tail. Every link inside goes through `openURL`: internal
// ones to the handler only, web and mail ones to the opener, others nowhere. Main thread.
class RichMarkdownContentView : public QWidget {
    Q_OBJECT

public:
    // `opener` is not owned and may be null (external links then do nothing).
    RichMarkdownContentView(RichMarkdownPresentationStyle style, ExternalURLOpener* opener,
                            QWidget* parent = nullptr);

    void setBlocks(const QList<SummaryContentBlock>& blocks);
    void setInternalURLHandler(MarkdownLinkRouting::InternalURLHandler handler);

    RichMarkdownPresentationStyle presentationStyle() const { return style_; }
    int blockCount() const { return static_cast<int>(entries_.size()); }
    QWidget* blockWidget(int index) const;

    // The action every link inside is opened with.
    MarkdownLinkRouting::Route openURL(const QUrl& url);

private:
    struct Entry {
        SummaryContentBlock block;
        QWidget* widget;
    };

    QWidget* makeWidget(const SummaryContentBlock& block);
    static bool update(QWidget* widget, const SummaryContentBlock& previous,
                       const SummaryContentBlock& block);

    RichMarkdownPresentationStyle style_;
    ExternalURLOpener* opener_;
    MarkdownLinkRouting::InternalURLHandler internalHandler_;
    QVBoxLayout* layout_;
    QList<Entry> entries_;
};

} // namespace corvel
