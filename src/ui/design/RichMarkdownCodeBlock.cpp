/*
 * Shows code in a label inside a scroll area that is made as tall as the code, so only sideways
 * scrolling remains. fitHeight works that height out from the label's size hint after each setCode
 * and each resize. The rounded surface is painted by this widget, behind the scroll area.
 */
#include "ui/design/RichMarkdownCodeBlock.h"

#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/ThemeColorBinding.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace corvel {

RichMarkdownCodeBlock::RichMarkdownCodeBlock(QWidget* parent)
    : QWidget(parent)
    , scroll_(new QScrollArea(this))
    , code_(new QLabel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    code_->setFont(CorvelTypography::monospaced(12));
    code_->setTextFormat(Qt::PlainText);
    code_->setWordWrap(false);
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    code_->setContentsMargins(8, 8, 8, 8);
    code_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ThemeColorBinding::bind(code_, {{QPalette::WindowText, CorvelTheme::Role::textBody}});
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    scroll_->setWidget(code_);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    // Must follow setWidget, which turns the label's background fill on; a filled label would
    // cover the painted surface.
    code_->setAutoFillBackground(false);
    layout->addWidget(scroll_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RichMarkdownCodeBlock::setCode(const std::optional<QString>& language, const QString& text) {
    if (language) {
        if (caption_ == nullptr) {
            caption_ = new QLabel(this);
            caption_->setFont(textRoleFont(CorvelTextRole::fineLabel));
            caption_->setTextFormat(Qt::PlainText);
            ThemeColorBinding::bind(caption_,
                                    {{QPalette::WindowText, ThemeColor(CorvelTheme::Role::text, 0.5)}});
            static_cast<QVBoxLayout*>(layout())->insertWidget(0, caption_);
        }
        caption_->setText(*language);
    } else if (caption_ != nullptr) {
        delete caption_;
        // A null caption is what tells the next setCode with a language to make a new one.
        caption_ = nullptr;
    }
    if (code_->text() != text) {
        code_->setText(text);
        code_->adjustSize();
    }
    fitHeight();
}

// For code 600 by 80 in an area 400 wide, the label stays 600 wide and a 14 high scroll bar makes
// the area 94 high. At 800 wide the label is stretched to 800, no bar is counted and the height is
// 80.
void RichMarkdownCodeBlock::fitHeight() {
    const QSize content = code_->sizeHint();
    code_->resize(std::max(content.width(), scroll_->viewport()->width()), content.height());
    const bool scrolls = content.width() > scroll_->width();
    // The bar takes its room from inside the area, so without this addition it would hide the
    // bottom of the code.
    const int bar = scrolls ? scroll_->horizontalScrollBar()->sizeHint().height() : 0;
    scroll_->setFixedHeight(content.height() + bar);
}

void RichMarkdownCodeBlock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeight();
}

void RichMarkdownCodeBlock::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the scroll area is framed, leaving the caption outside. The half-pixel inset centres
    // the 1 wide pen inside the edge, so the border is neither clipped nor blurred.
    const QRectF box = QRectF(scroll_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(CorvelTheme::color(CorvelTheme::Role::codeSurface, palette()));
    painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::border, palette()), 1));
    painter.drawRoundedRect(box, 8, 8);
}

} // namespace corvel
