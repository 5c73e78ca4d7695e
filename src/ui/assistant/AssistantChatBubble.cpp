/*
 * Shows one chat message as a bubble whose shape is fixed by the role at construction: a wrapping
 * label for the user, or a Markdown view with a mark and a copy button for the assistant. The text
 * lives in message_, and the visible content and the accessible description are both derived from
 * it, so a change has to go through setMessage to keep the three in step. The child widgets supply
 * the text and the button, while paintEvent draws the box behind them and the mark. The layout
 * margins and boxRect both build on kFreeSide, which keeps the content inside the painted box.
 */
#include "ui/assistant/AssistantChatBubble.h"

#include "assistant/SummaryMarkdownFormatter.h"
#include "ui/assistant/AssistantIconButton.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/assistant/AssistantSkillColors.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelProductIcon.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/RememberedHeightLabel.h"
#include "ui/design/RichMarkdownContentView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr int kPadding = 12;
constexpr int kMarkSide = 13;
// With this radius outline_ uses corners of 9 px, so a box wider and higher than 18 px is
// stretched from the tile and a smaller one is drawn whole.
constexpr int kRadius = 8;

} // namespace

AssistantChatBubble::AssistantChatBubble(AssistantChatRole role, const char* titleKey, const QString& message,
                                         AssistantSkillColor tint, const AssistantPanelServices& services,
                                         MarkdownLinkRouting::InternalURLHandler openEvidenceLink,
                                         QWidget* parent)
    : QWidget(parent)
    , role_(role)
    , tint_(tint)
    , message_(message)
    , outline_(kRadius) {
    setObjectName(QStringLiteral("AssistantChatBubble"));
    const bool isUser = role == AssistantChatRole::user;
    auto* box = new QVBoxLayout(this);
    // The free side is part of the layout margin: the user's content starts 12 + 36 = 48 px from
    // the left and ends 12 px from the right, and the assistant's is the mirror of that.
    box->setContentsMargins(kPadding + (isUser ? kFreeSide : 0), kPadding,
                            kPadding + (isUser ? 0 : kFreeSide), kPadding);
    box->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    if (!isUser) {
        // An empty widget that only reserves the mark's place in the header; paintEvent draws the
        // icon at its geometry, which is in the bubble's coordinates because it is a direct child.
        mark_ = new QWidget(this);
        mark_->setFixedSize(kMarkSide, kMarkSide);
        header->addWidget(mark_);
    }
    title_ = new QLabel(services.text(titleKey), this);
    title_->setTextFormat(Qt::PlainText);
    corvelText(title_, CorvelTextRole::label);
    // A reader finds the message by the title it shows and hears its text as the description.
    CorvelAccessibility::presentAs(this, QAccessible::Grouping);
    setAccessibleName(title_->text());
    // The lambda copies the services struct but only the pointer of titleKey, so the key's
    // characters must stay alive as long as a language change can run it, as a string literal
    // does. The accessible name is set again with the title because it was taken from the title's
    // text.
    followAppLanguage(*services.defaults, title_, [this, services, titleKey] {
        title_->setText(services.text(titleKey));
        setAccessibleName(title_->text());
    });
    header->addWidget(title_);
    header->addStretch(1);
    if (!isUser) {
        // message_ is read at the click, so the button copies the latest text after setMessage, as
        // Markdown source rather than as rendered.
        copy_ = new AssistantIconButton(
            QStringLiteral("doc.on.doc"), "nuvra_result_copy", true, [this] { copyToClipboard(message_); },
            services, this);
        header->addWidget(copy_);
    }
    box->addLayout(header);
    if (isUser) {
        auto* userText = new RememberedHeightLabel(this);
        userText->setWordWrap(true);
        userText->setText(message);
        userText_ = userText;
        userText_->setObjectName(QStringLiteral("AssistantChatBubbleText"));
        corvelText(userText_, CorvelTextRole::title);
        box->addWidget(userText_);
    } else {
        answer_ =
            new RichMarkdownContentView(RichMarkdownPresentationStyle::assistant, services.opener, this);
        // Internal links are consumed here; without a handler they do nothing.
        answer_->setInternalURLHandler(openEvidenceLink ? std::move(openEvidenceLink)
                                                        : [](const QUrl&) { return true; });
        answer_->setBlocks(SummaryMarkdownFormatter::parseBlocks(message));
        box->addWidget(answer_);
    }
    describe();
}

// Markdown is reduced to plain text first, so a screen reader does not read out its markup; the
// user's text is passed on as it is. Reads message_, so it has to run after message_ is assigned.
void AssistantChatBubble::describe() {
    setAccessibleDescription(
        role_ == AssistantChatRole::user ? message_ : SummaryMarkdownFormatter::plainText(message_));
}

void AssistantChatBubble::setMessage(const QString& message) {
    // An unchanged message stops here, which spares the Markdown parse and a new layout when the
    // same text is set again.
    if (message == message_) {
        return;
    }
    message_ = message;
    // The constructor creates exactly one of userText_ and answer_, so this null check stands for
    // the role and answer_ is not null in the other branch.
    if (userText_ != nullptr) {
        userText_->setText(message);
    } else {
        answer_->setBlocks(SummaryMarkdownFormatter::parseBlocks(message));
    }
    describe();
}

void AssistantChatBubble::copyToClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData; // owned by the clipboard
    data->setText(text);
    clipboard->setMimeData(data);
}

// The box is the widget less the free side: at a width of 400 px the user's box starts at x 36 and
// the assistant's at x 0, both 364 px wide.
QRect AssistantChatBubble::boxRect() const {
    const bool isUser = role_ == AssistantChatRole::user;
    return rect().adjusted(isUser ? kFreeSide : 0, 0, isUser ? 0 : -kFreeSide, 0);
}

void AssistantChatBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool isUser = role_ == AssistantChatRole::user;
    // The colours are looked up at each paint, so a palette change needs only a repaint; outline_
    // redraws its tile when it sees that they differ.
    outline_.paint(
        painter, boxRect(),
        CorvelTheme::color(isUser ? CorvelTheme::Role::surface : CorvelTheme::Role::messageSurface,
                           palette()),
        CorvelTheme::color(isUser ? CorvelTheme::Role::border : CorvelTheme::Role::messageBorder, palette()));
    // outline_ restores the painter before it returns, so antialiasing has to be switched on here
    // for the mark.
    painter.setRenderHint(QPainter::Antialiasing);
    if (mark_ != nullptr) {
        CorvelProductIcon::paint(painter, QRectF(mark_->geometry()), CorvelProductIconName::message,
                                 AssistantSkillColors::color(tint_, palette()));
    }
}

} // namespace corvel
