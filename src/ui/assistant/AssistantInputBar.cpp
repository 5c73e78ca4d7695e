/*
 * Builds the question field with its send button, an optional accessory and two status lines, and
 * reports to its owner through callbacks and a height signal. Each edit passes through the
 * textChanged handler, which picks the font, measures the draft and reports it; Return and the
 * send button both end in submit(). The setters skip values that have not changed, but only once
 * setMessageAllowance() has run for the first time, as that call sets hasState_. Colours and texts
 * are copied into the child widgets, so palette and language changes have to apply them again.
 */
#include "ui/assistant/AssistantInputBar.h"

#include "foundation/Text.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/SymbolImage.h"
#include "ui/design/TextShaping.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

constexpr int kSendSide = 28;

// The round send button: an upward arrow on the accent circle, half opaque while nothing may be sent.
class AssistantSendButton : public QAbstractButton {
public:
    explicit AssistantSendButton(QWidget* parent)
        : QAbstractButton(parent) {
        setObjectName(QStringLiteral("AssistantSendButton"));
        setFixedSize(kSendSide, kSendSide);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override { return {kSendSide, kSendSide}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(CorvelTheme::color(CorvelTheme::Role::accent, palette(), isEnabled() ? 1.0 : 0.5));
        // A circle of 26 inside the square of 28 leaves a pixel on each side for the smooth edge
        // and the focus ring.
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawEllipse(circle);
        if (hasFocus()) {
            painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::focus, palette()), 1.5));
            painter.setBrush(Qt::NoBrush);
            // Half of the 1.5 wide pen falls outside its path, so an inset of 0.75 puts the ring's
            // outer edge exactly on the edge of the button.
            painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        }
        // 8 + 12 + 8 makes 28: the arrow sits in the middle of the button.
        SymbolImage::paint(painter, QRectF(8, 8, 12, 12), QStringLiteral("arrow.up"),
                           CorvelTheme::color(CorvelTheme::Role::accentForeground, palette()));
    }
};

// Qt frees a paragraph's itemised and shaped text once it is laid out, then redoes both over the whole
// paragraph for each caret move and paint; in a long draft that is most of a keystroke. The
// paragraphs an edit touches keep theirs instead (an edit or a font change still lays them out anew).
void keepShapedText(const QTextDocument& document, int from, int length) {
    // Starts at the paragraph holding `from` and runs through the last one that begins within the
    // edit. A pure deletion has length 0 and still reaches the paragraph it happened in. A
    // position outside the document gives an invalid block, and the loop does not run.
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= from + length;
         block = block.next()) {
        block.layout()->setCacheEnabled(true);
    }
}

QHBoxLayout* lineLayout(QWidget* row, int spacing) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

AssistantInputBar::AssistantInputBar(const AssistantPanelServices& services, QWidget* accessory,
                                     Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("AssistantInputBar"));
    auto* layout = new QVBoxLayout(this);
    // 16/6/16/14 around the rounded box, 14/12 inside it.
    layout->setContentsMargins(16 + 14, 6 + 12, 16 + 14, 14 + 12);
    layout->setSpacing(10);

    composer_ = new QTextEdit(this);
    composer_->setObjectName(QStringLiteral("AssistantComposerTextView"));
    // The caret alone is thin and blinks: the ring shows where the keys are.
    KeyboardFocusRing::attach(composer_, 8);
    composer_->setAcceptRichText(false);
    composer_->setFrameShape(QFrame::NoFrame);
    composer_->viewport()->setAutoFillBackground(false);
    composer_->setAutoFillBackground(false);
    composer_->document()->setDocumentMargin(0);
    // A long draft is one paragraph that Qt lays out whole on every keystroke; Latin text needs no
    // shaping to read right, so it skips it until the draft holds text that does (see TextShaping).
    composer_->setFont(TextShaping::unshaped(textRoleFont(CorvelTextRole::control)));
    // Tab leaves the field instead of typing a tab character, so the keyboard can reach the send
    // button.
    composer_->setTabChangesFocus(true);
    composer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    composer_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    composer_->setFixedHeight(resolvedHeight(composerHeight_));
    composer_->setContentsMargins(2, 0, 2, 0);
    // The filter sees Return before the editor does, which would otherwise break the line.
    composer_->installEventFilter(this);
    connect(composer_, &QTextEdit::textChanged, this, [this] {
        const QString draft = composer_->toPlainText();
        // The font is settled before the height is measured, so a switch of shaping is already
        // part of the measurement.
        followShaping(draft);
        publishHeight();
        // The owner hears of edits and of the clearing in submit(), but not of a draft it has just
        // set itself through setDraft().
        if (!settingDraft_ && callbacks_.draftChanged) {
            callbacks_.draftChanged(draft);
        }
    });
    // This and the next connection hang on the editor's present document and its layout.
    // setPlainText() and clear() keep that document; giving the editor another one would need both
    // connections made again.
    connect(composer_->document(), &QTextDocument::contentsChange, this,
            [this](int from, int, int added) { keepShapedText(*composer_->document(), from, added); });
    connect(composer_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &AssistantInputBar::publishHeight);
    layout->addWidget(composer_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    // Made before the accessory joins the bar, so the keyboard goes composer, send, then the chips.
    send_ = new AssistantSendButton(this);
    send_->setEnabled(false);
    connect(send_, &QAbstractButton::clicked, this, &AssistantInputBar::submit);
    // The accessory becomes a child of the bar, which then owns it. Without one, the stretch keeps
    // the send button at the far end.
    if (accessory != nullptr) {
        accessory->setParent(this);
        actions->addWidget(accessory, 1);
    } else {
        actions->addStretch(1);
    }
    actions->addWidget(send_);
    layout->addLayout(actions);

    allowanceRow_ = new QWidget(this);
    allowanceRow_->setObjectName(QStringLiteral("AssistantAllowanceLine"));
    QHBoxLayout* allowanceLayout = lineLayout(allowanceRow_, 4);
    allowanceLayout->addWidget(
        new CorvelSymbolView(QStringLiteral("sparkles"), 9, CorvelTheme::Role::textMuted, allowanceRow_));
    allowance_ = new QLabel(allowanceRow_);
    allowance_->setTextFormat(Qt::PlainText);
    allowance_->setFont(textRoleFont(CorvelTextRole::fineLabel));
    allowanceLayout->addWidget(allowance_);
    allowanceLayout->addStretch(1);
    // Stays hidden until setMessageAllowance() brings a value.
    allowanceRow_->hide();
    layout->addWidget(allowanceRow_);

    trimmedRow_ = new QWidget(this);
    trimmedRow_->setObjectName(QStringLiteral("AssistantTrimmedHistoryLine"));
    QHBoxLayout* trimmedLayout = lineLayout(trimmedRow_, 5);
    trimmedLayout->addWidget(
        new CorvelSymbolView(QStringLiteral("scissors"), 9, CorvelTheme::Role::warning, trimmedRow_));
    trimmed_ = new QLabel(trimmedRow_);
    trimmed_->setTextFormat(Qt::PlainText);
    trimmed_->setFont(textRoleFont(CorvelTextRole::fineLabel));
    trimmedLayout->addWidget(trimmed_);
    trimmedLayout->addStretch(1);
    trimmedRow_->hide();
    layout->addWidget(trimmedRow_);
    // Needs the composer and both labels, so it comes after they are made.
    applyColors();
    retranslate();
    followAppLanguage(*services_.defaults, this, [this] { retranslate(); });
}

// The trimmed label gets its text before showUsage() runs, because showUsage() reads it back as
// the row's accessible name.
void AssistantInputBar::retranslate() {
    composer_->setPlaceholderText(services_.text("assistant_chat_placeholder"));
    composer_->setAccessibleName(services_.text("assistant_chat_placeholder"));
    send_->setToolTip(services_.text("assistant_send"));
    send_->setAccessibleName(services_.text("assistant_send"));
    trimmed_->setText(services_.text("nuvra_context_trimmed"));
    showUsage();
    showAllowance();
}

// Clamps first, then rounds up so that the last line is not cut: 41.2 between the limits gives 42.
// A draft above the maximum scrolls inside the field.
int AssistantInputBar::resolvedHeight(qreal composerHeight) {
    const qreal clamped =
        std::clamp(composerHeight, qreal(kMinimumComposerHeight), qreal(kMaximumComposerHeight));
    return static_cast<int>(std::ceil(clamped));
}

// The count is passed before the limit; an unlimited allowance uses neither.
QString AssistantInputBar::allowanceText(const AssistantMessageAllowance& allowance,
                                         const AssistantPanelServices& services) {
    if (allowance.kind == AssistantMessageAllowance::Kind::unlimited) {
        return services.text("nuvra_messages_unlimited");
    }
    return text::fillPlaceholders(services.text("nuvra_messages_remaining"),
                                  {allowance.count, allowance.limit});
}

bool AssistantInputBar::isHistoryTrimmed(const NuvraConversationUsage& usage) {
    return usage.hasSummarizedMemory || usage.hasTruncatedTurn || usage.hasOmittedMemory;
}

// An equal draft returns early, which spares the caret and the undo history: setPlainText() resets
// both. After a real change the caret goes to the end, ready for more typing.
void AssistantInputBar::setDraft(const QString& draft) {
    if (composer_->toPlainText() == draft) {
        return;
    }
    settingDraft_ = true;
    composer_->setPlainText(draft);
    composer_->moveCursor(QTextCursor::End);
    settingDraft_ = false;
}

// The flag is kept beside the button's state because Return reaches submit() without going through
// the button.
void AssistantInputBar::setCanSubmit(bool canSubmit) {
    canSubmit_ = canSubmit;
    send_->setEnabled(canSubmit);
}

void AssistantInputBar::setInputDisabled(bool disabled) {
    // Every delta of a streaming answer passes through here: only a change touches the field.
    if (hasState_ && disabled == composer_->isReadOnly()) {
        return;
    }
    applyInputState(disabled);
}

// setReadOnly() sets interaction flags of its own that still allow selecting text, so the flags
// here must follow it. The widget itself stays enabled, which is why the greyed text colour is set
// by hand.
void AssistantInputBar::applyInputState(bool disabled) {
    composer_->setReadOnly(disabled);
    composer_->setTextInteractionFlags(disabled ? Qt::NoTextInteraction : Qt::TextEditorInteraction);
    QPalette colors = composer_->palette();
    colors.setColor(QPalette::Text, disabled ? palette().color(QPalette::Disabled, QPalette::Text)
                                             : CorvelTheme::color(CorvelTheme::Role::text, palette()));
    composer_->setPalette(colors);
}

// Shows the trimmed line when at least one of the three flags is set. The tool tip is refreshed
// even while the row is hidden, so it is up to date when the row appears.
void AssistantInputBar::setConversationUsage(const NuvraConversationUsage& usage) {
    if (hasState_ && usage == usage_) {
        return;
    }
    usage_ = usage;
    trimmedRow_->setVisible(isHistoryTrimmed(usage));
    showUsage();
}

void AssistantInputBar::showUsage() {
    const QString help = text::fillPlaceholders(services_.text("nuvra_history_usage_turns_format"),
                                                {qint64{usage_.includedTurns}}) +
                         QLatin1Char('\n') + services_.text("nuvra_history_usage_help");
    trimmedRow_->setToolTip(help);
    trimmedRow_->setAccessibleName(trimmed_->text());
    trimmedRow_->setAccessibleDescription(help);
}

void AssistantInputBar::setMessageAllowance(const std::optional<AssistantMessageAllowance>& allowance) {
    if (hasState_ && allowance == messageAllowance_) {
        return;
    }
    // From here on the setters may skip unchanged values. Before this, a first value equal to a
    // member's initial one would be taken for no change and never applied.
    hasState_ = true;
    messageAllowance_ = allowance;
    allowanceRow_->setVisible(allowance.has_value());
    showAllowance();
    // The count decides the colour of the line, so a new allowance can change it.
    applyColors();
}

// With no allowance the old text stays in the label, whose row is hidden then.
void AssistantInputBar::showAllowance() {
    if (messageAllowance_) {
        allowance_->setText(allowanceText(*messageAllowance_, services_));
        allowanceRow_->setAccessibleName(allowance_->text());
    }
}

// Sends the draft without its outer white space: "  hi " goes out as "hi". A blank draft, or one
// that may not be sent yet, stays in the field as it is.
void AssistantInputBar::submit() {
    const QString question = composer_->toPlainText().trimmed();
    if (!canSubmit_ || question.isEmpty()) {
        return;
    }
    // The question is copied out before the field is emptied. Clearing fires textChanged, so the
    // owner gets the empty draft first and the question after it.
    composer_->clear();
    if (callbacks_.submit) {
        callbacks_.submit(question);
    }
}

void AssistantInputBar::followShaping(const QString& draft) {
    const bool unshaped = TextShaping::readsRightUnshaped(draft);
    // The font is set only when the shaping has to change, since a new font lays out the whole
    // draft again. Starting from the present font keeps its other properties.
    const QFont font = composer_->font();
    if (TextShaping::skipsShaping(font) != unshaped) {
        composer_->setFont(unshaped ? TextShaping::unshaped(font) : TextShaping::shaped(font));
    }
}

void AssistantInputBar::publishHeight() {
    const qreal height = composer_->document()->documentLayout()->documentSize().height();
    // A difference of up to half a pixel counts as no change, which keeps rounding in the layout
    // from resizing the field again and again.
    if (height <= 0 || std::abs(height - composerHeight_) <= 0.5) {
        return;
    }
    // Published a turn later, never inside the edit or layout pass that measured it.
    const QPointer<AssistantInputBar> guard(this);
    QTimer::singleShot(0, this, [guard, height] {
        AssistantInputBar* const self = guard.data();
        // Checked again because one edit can queue this twice, through textChanged and through
        // documentSizeChanged. The second run then finds the height already applied and sends no
        // second signal.
        if (self == nullptr || std::abs(height - self->composerHeight_) <= 0.5) {
            return;
        }
        self->composerHeight_ = height;
        self->composer_->setFixedHeight(resolvedHeight(height));
        // The signal carries the measured height, not the clamped one the field was given.
        Q_EMIT self->composerHeightChanged(height);
    });
}

bool AssistantInputBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == composer_) {
        if (event->type() == QEvent::InputMethod) {
            // While an input method holds unfinished text, Return belongs to it and must not send.
            // Its final event carries no such text and ends the composing state.
            composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Shift+Return goes on to the editor and breaks the line. Return and the keypad's
            // Enter are treated alike.
            if (isReturn && !composing_ && !(key->modifiers() & Qt::ShiftModifier)) {
                // Return never breaks the line, also when nothing may be sent.
                submit();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AssistantInputBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The colours below were worked out from the old palette and stored in the children, which do
    // not follow the theme without this.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

void AssistantInputBar::applyColors() {
    // Only a counted allowance at zero turns the line to the error colour; an unlimited one or
    // none stays muted, whatever its count.
    const bool exhausted = messageAllowance_ &&
                           messageAllowance_->kind == AssistantMessageAllowance::Kind::remaining &&
                           messageAllowance_->count == 0;
    QPalette allowance = allowance_->palette();
    allowance.setColor(
        QPalette::WindowText,
        CorvelTheme::color(exhausted ? CorvelTheme::Role::error : CorvelTheme::Role::textMuted, palette()));
    allowance_->setPalette(allowance);
    QPalette trimmed = trimmed_->palette();
    trimmed.setColor(QPalette::WindowText, CorvelTheme::color(CorvelTheme::Role::warning, palette()));
    trimmed_->setPalette(trimmed);
    QPalette composer = composer_->palette();
    composer.setColor(QPalette::PlaceholderText, CorvelTheme::color(CorvelTheme::Role::textMuted, palette()));
    composer.setColor(QPalette::Base, Qt::transparent);
    composer_->setPalette(composer);
    // Sets the text colour for the present state once more, as it too depends on the palette. It
    // must come after the composer's palette is stored, because it reads that palette back and
    // adds to it.
    applyInputState(composer_->isReadOnly());
}

void AssistantInputBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(CorvelTheme::color(CorvelTheme::Role::surface, palette()));
    painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::border, palette()), 1));
    // The insets are the outer margins 16/6/16/14 plus half a pixel, so the one-pixel border falls
    // on whole pixels. They must change together with the layout margins in the constructor, or
    // the box no longer fits around its content.
    painter.drawRoundedRect(QRectF(rect()).adjusted(16.5, 6.5, -16.5, -14.5), 12, 12);
}

} // namespace corvel
