/*
 * Keeps a column of block widgets in step with a list of parsed blocks. setBlocks trims the
 * surplus, then reuses, refills or replaces the widget at each position and appends what is new.
 * The entries and the layout must hold the same widgets in the same order, and each entry also
 * remembers the block its widget shows, since the next call compares against it. Links clicked in
 * the blocks come back to openURL, which passes them to the routing with the current handler and
 * opener.
 */
#include "ui/design/RichMarkdownContentView.h"

#include "ui/design/RichMarkdownBlockQuote.h"
#include "ui/design/RichMarkdownBulletList.h"
#include "ui/design/RichMarkdownChecklist.h"
#include "ui/design/RichMarkdownCodeBlock.h"
#include "ui/design/RichMarkdownInlineText.h"
#include "ui/design/RichMarkdownOrderedList.h"

#include <QVBoxLayout>

namespace corvel {

using Kind = SummaryContentBlock::Kind;

RichMarkdownContentView::RichMarkdownContentView(RichMarkdownPresentationStyle style,
                                                 ExternalURLOpener* opener, QWidget* parent)
    : QWidget(parent)
    , style_(style)
    , opener_(opener)
    , layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(richMarkdownBlockSpacing(style));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void RichMarkdownContentView::setInternalURLHandler(MarkdownLinkRouting::InternalURLHandler handler) {
    internalHandler_ = std::move(handler);
}

QWidget* RichMarkdownContentView::blockWidget(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].widget : nullptr;
}

MarkdownLinkRouting::Route RichMarkdownContentView::openURL(const QUrl& url) {
    return MarkdownLinkRouting::open(url, internalHandler_, opener_);
}

void RichMarkdownContentView::setBlocks(const QList<SummaryContentBlock>& blocks) {
    while (entries_.size() > blocks.size()) {
        QWidget* widget = entries_.takeLast().widget;
        // Out of the layout at once, so that the layout's order stays that of the blocks; deleted
        // later, as a block may go while one of its links is being clicked.
        layout_->removeWidget(widget);
        // The widget lives until the event loop deletes it, so it is hidden to stop it showing
        // outside the layout meanwhile.
        widget->hide();
        widget->deleteLater();
    }
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const SummaryContentBlock& block = blocks[i];
        if (i < entries_.size()) {
            Entry& entry = entries_[i];
            // Matching is by index alone. Going from a heading and "ab" to the same heading, "abc"
            // and a code block skips the first, refills the second and appends the third. A block
            // inserted at the front instead shifts the rest, so each is compared with its former
            // neighbour.
            if (entry.block == block) {
                continue;
            }
            if (!update(entry.widget, entry.block, block)) {
                QWidget* replacement = makeWidget(block);
                // The replacement goes in while the old widget still marks the place. Were the old
                // one removed first, indexOf would give -1 and insertWidget would append at the
                // end.
                layout_->insertWidget(layout_->indexOf(entry.widget), replacement);
                layout_->removeWidget(entry.widget);
                entry.widget->hide();
                entry.widget->deleteLater();
                entry.widget = replacement;
            }
            // Stored only after update has seen the former block. Stored earlier, the kinds would
            // compare equal and the casts in update could hit a widget of another class.
            entry.block = block;
            continue;
        }
        QWidget* widget = makeWidget(block);
        layout_->addWidget(widget);
        entries_.append({block, widget});
    }
}

QWidget* RichMarkdownContentView::makeWidget(const SummaryContentBlock& block) {
    // The callback goes through this view rather than copying the handler, so a handler set later
    // also serves widgets already built.
    const auto open = [this](const QUrl& url) { static_cast<void>(openURL(url)); };
    QWidget* widget = nullptr;
    switch (block.kind()) {
    case Kind::Paragraph:
    case Kind::Heading: {
        auto* text = new RichMarkdownInlineText(this);
        const bool heading = block.kind() == Kind::Heading;
        text->setBaseFont(heading ? richMarkdownHeadingFont(style_) : richMarkdownBodyFont(style_));
        text->setBaseColor(heading ? CorvelTheme::Role::text : CorvelTheme::Role::textBody);
        text->setOpenURL(open);
        widget = text;
        break;
    }
    case Kind::BulletList: {
        auto* list = new RichMarkdownBulletList(style_, this);
        list->setOpenURL(open);
        widget = list;
        break;
    }
    case Kind::OrderedList: {
        auto* list = new RichMarkdownOrderedList(style_, this);
        list->setOpenURL(open);
        widget = list;
        break;
    }
    case Kind::Checklist: {
        auto* list = new RichMarkdownChecklist(style_, this);
        list->setOpenURL(open);
        widget = list;
        break;
    }
    case Kind::CodeBlock:
        widget = new RichMarkdownCodeBlock(this);
        break;
    case Kind::BlockQuote: {
        auto* quote = new RichMarkdownBlockQuote(style_, this);
        quote->setOpenURL(open);
        widget = quote;
        break;
    }
    }
    // Passing the block as its own predecessor makes the kinds match, so a new widget is filled by
    // the same code that refills an old one.
    static_cast<void>(update(widget, block, block));
    return widget;
}

// Updates `widget`, built for `previous`, to show `block`; false when it cannot (another kind).
bool RichMarkdownContentView::update(QWidget* widget, const SummaryContentBlock& previous,
                                     const SummaryContentBlock& block) {
    // A paragraph and a heading share a widget class, but their font and colour are set only in
    // makeWidget, so a change from one to the other needs a rebuild as well. Equal kinds are also
    // what makes the casts below valid.
    if (previous.kind() != block.kind()) {
        return false;
    }
    switch (block.kind()) {
    case Kind::Paragraph:
    case Kind::Heading:
        static_cast<RichMarkdownInlineText*>(widget)->setText(block.text());
        return true;
    case Kind::BulletList:
        static_cast<RichMarkdownBulletList*>(widget)->setItems(block.items());
        return true;
    case Kind::OrderedList:
        static_cast<RichMarkdownOrderedList*>(widget)->setItems(block.items());
        return true;
    case Kind::Checklist:
        static_cast<RichMarkdownChecklist*>(widget)->setItems(block.checklistItems());
        return true;
    case Kind::CodeBlock:
        static_cast<RichMarkdownCodeBlock*>(widget)->setCode(block.language(), block.text());
        return true;
    case Kind::BlockQuote:
        static_cast<RichMarkdownBlockQuote*>(widget)->setText(block.text());
        return true;
    }
    return false;
}

} // namespace corvel
