#include "ui/design/CorvelReadingColumnTextView.h"

#include "ui/design/CorvelOverlayScrollers.h"
#include "ui/design/KeyboardFocusRing.h"

#include <QScrollBar>
#include <QTextDocument>
#include <QTextFrame>

#include <cmath>
#include <optional>

namespace corvel {

CorvelReadingColumnTextView::CorvelReadingColumnTextView(QWidget* parent)
    : QTextBrowser(parent) {
    setFrameShape(QFrame::NoFrame);
    corvelUseOverlayScrollers(this);
    // Tab walks the text's links inside the view: the ring shows the keys are in the text.
    KeyboardFocusRing::attach(this, 8);
    // A new document starts with its own margins.
    connect(this, &QTextEdit::textChanged, this, [this] { applyReadingColumnInset(); });
    applyReadingColumnInset();
}

qreal CorvelReadingColumnTextView::inset(int viewportWidth) {
    return std::max<qreal>(std::floor((viewportWidth - kColumnWidth) * 0.5), kMinimumInset);
}

qreal CorvelReadingColumnTextView::currentInset() const {
    return document()->rootFrame()->frameFormat().leftMargin();
}

void CorvelReadingColumnTextView::resizeEvent(QResizeEvent* event) {
    // A new margin on the root frame lays the whole document out again, and so does the new width
    // right after it. The margin goes in while the document's page size is empty (it lays out nothing
    // then), so that the document is laid out once, at its new width.
    QTextDocument* const text = document();
    const QTextFrameFormat frame = text->rootFrame()->frameFormat();
    const qreal wanted = inset(viewport()->width());
    std::optional<QSizeF> held;
    if (frame.leftMargin() != wanted || frame.rightMargin() != wanted) {
        held = text->pageSize();
        text->setPageSize(QSizeF(0, 0));
        applyReadingColumnInset();
    }
    QTextBrowser::resizeEvent(event);
    if (held && text->pageSize().isNull()) {
        text->setPageSize(*held);
    }
    applyReadingColumnInset();
}

void CorvelReadingColumnTextView::applyReadingColumnInset() {
    const qreal wanted = inset(viewport()->width());
    QTextFrame* root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    if (format.leftMargin() == wanted && format.rightMargin() == wanted) {
        return;
    }
    format.setLeftMargin(wanted);
    format.setRightMargin(wanted);
    root->setFrameFormat(format);
    Q_EMIT readingInsetChanged(wanted);
}

} // namespace corvel
