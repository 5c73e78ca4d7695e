#pragma once

#include "assistant/SummaryContentBlock.h"
#include "ui/design/CorvelReadingColumnTextView.h"
#include "ui/design/MarkdownLinkRouting.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <optional>
#include <utility>

namespace corvel {

class ExternalURLOpener;

// A note's summary as one selectable document in the reading column. It is built again only when the
// summary id or its blocks change (then selection and scroll go back to the start), or when the look
// changes (selection and scroll kept). Internal links reach only the handler; web and mail links the
// opener; others nothing. While the pointer rests on an internal link in the active window, that link
// is underlined (an extra selection, so copies never carry it). A copy offers plain text and HTML in
// which internal links and links unsafe to paste keep only their text. Main thread.
class SelectableSummaryTextView : public CorvelReadingColumnTextView {
    Q_OBJECT

public:
    // `opener` is not owned and may be null (external links then do nothing).
    explicit SelectableSummaryTextView(ExternalURLOpener* opener, QWidget* parent = nullptr);

    void setSummary(const QString& documentID, const QList<SummaryContentBlock>& blocks);
    void setInternalURLHandler(MarkdownLinkRouting::InternalURLHandler handler);

    // The character whose glyph box, widened by 1 at the sides and 2 above and below, holds the
    // viewport point; nothing elsewhere.
    std::optional<int> linkCharacterIndex(QPoint viewportPoint) const;
    // The start and end of the internal link at a character, if one is there.
    std::optional<std::pair<int, int>> internalLinkRange(int index) const;
    void updateHoveredInternalLink(std::optional<int> index);
    std::optional<std::pair<int, int>> hoveredInternalLinkRange() const { return hovered_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void render();

    ExternalURLOpener* opener_;
    MarkdownLinkRouting::InternalURLHandler internalHandler_;
    std::optional<QString> renderedDocumentID_;
    QList<SummaryContentBlock> renderedBlocks_;
    bool renderedDark_ = false;
    std::optional<std::pair<int, int>> hovered_;
};

} // namespace corvel
