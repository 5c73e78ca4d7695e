/*
 * Shows a running assistant request as the user's bubble above a card with the answer so far.
 * build() creates the widgets once; render() then derives their whole state from request_ and the
 * clock, and is run again by setRequest(), a language change and two timer loops. One loop moves
 * the caret and the dots while the request is in progress, the other counts down to a retry.
 * syncTimers() starts and stops the loops to match the phase, and must follow each change of
 * request_.
 */
#include "ui/assistant/AssistantActiveRequestView.h"

#include "assistant/SummaryMarkdownFormatter.h"
#include "foundation/AppLanguage.h"
#include "foundation/AsyncClock.h"
#include "foundation/TaskHandle.h"
#include "foundation/Text.h"
#include "ui/assistant/AssistantChatBubble.h"
#include "ui/assistant/AssistantIconButton.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/assistant/AssistantPhasePresentation.h"
#include "ui/assistant/AssistantSkillColors.h"
#include "ui/assistant/AssistantToneLabel.h"
#include "ui/assistant/AssistantTypingIndicator.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelProductIcon.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/RichMarkdownContentView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace corvel {

namespace {

constexpr int kCardPadding = 12;
constexpr int kMarkSide = 13;

bool isStreaming(const PendingNuvraPhase& phase) {
    const auto* simple = std::get_if<PendingNuvraPhase::Simple>(&phase.value());
    return simple != nullptr && *simple == PendingNuvraPhase::Simple::streaming;
}

} // namespace

const QString AssistantActiveRequestView::kCaret = QStringLiteral(" \u258D");

AssistantActiveRequestView::AssistantActiveRequestView(const PendingNuvraRequest& request,
                                                       std::function<void()> onCancel,
                                                       std::function<void()> onRetry,
                                                       const AssistantPanelServices& services,
                                                       QWidget* parent)
    : QWidget(parent)
    , request_(request)
    , onCancel_(std::move(onCancel))
    , onRetry_(std::move(onRetry))
    , services_(services) {
    setObjectName(QStringLiteral("AssistantActiveRequestView"));
    // The order matters: render() uses the widgets that build() creates, and the loops started
    // last call render().
    build(services);
    render();
    syncTimers();
}

AssistantActiveRequestView::~AssistantActiveRequestView() {
    // Ends both loops with the view. The weak pointer in startLoop() covers a loop that wakes
    // after the view is gone.
    ticker_.cancel();
    countdown_.cancel();
}

QString AssistantActiveRequestView::displayedBody(const PendingNuvraRequest& request, const QDateTime& now,
                                                  bool reduceMotion) {
    if (!isStreaming(request.phase)) {
        return request.partialResponse;
    }
    // While streaming, the caret shows in even half seconds and is hidden in odd ones: at count 4
    // "Hello" has the caret appended, at count 5 it stands alone. With reduced motion the caret
    // stays on instead of blinking.
    if (reduceMotion || AssistantTypingIndicator::halfSecondCount(now) % 2 == 0) {
        return request.partialResponse + kCaret;
    }
    return request.partialResponse;
}

int AssistantActiveRequestView::secondsUntil(const QDateTime& retryAt, const QDateTime& now) {
    // Without a valid time there is nothing to wait for: 0 makes render() enable the retry button
    // at once.
    if (!retryAt.isValid()) {
        return 0;
    }
    const double seconds = static_cast<double>(now.msecsTo(retryAt)) / 1000.0;
    return AssistantPhasePresentation::wholeSecondsUp(seconds);
}

void AssistantActiveRequestView::build(const AssistantPanelServices& services) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const AssistantSkillColor tint = request_.skillColor.value_or(AssistantSkillColor::Accent);
    bubble_ = new AssistantChatBubble(AssistantChatRole::user, "assistant_you_title",
                                      request_.isQuestion ? request_.prompt : request_.promptTitle, tint,
                                      services, {}, this);
    column->addWidget(bubble_);

    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(0, 0, AssistantChatBubble::kFreeSide, 0);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("AssistantStreamingCard"));
    // The card's Enter and Leave events drive hovering_, which decides whether the cancel button
    // is revealed.
    card_->installEventFilter(this);
    cardRow->addWidget(card_, 1);
    column->addLayout(cardRow);

    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    mark_ = new QWidget(card_);
    mark_->setFixedSize(kMarkSide, kMarkSide);
    header->addWidget(mark_);
    auto* title = new QLabel(services.text("nuvra_working_title"), card_);
    title->setTextFormat(Qt::PlainText);
    corvelText(title, CorvelTextRole::label);
    header->addWidget(title);
    // A reader finds the answer on its way by the title it shows, its text so far as the description.
    CorvelAccessibility::presentAs(card_, QAccessible::Grouping);
    card_->setAccessibleName(title->text());
    // The title and the card's name are set here because render() doesn't touch them; the
    // remaining phase-dependent texts come from render().
    followAppLanguage(*services.defaults, this, [this, title] {
        title->setText(services_.text("nuvra_working_title"));
        card_->setAccessibleName(title->text());
        // The phase line, the dots' name and the retry button.
        render();
    });
    header->addStretch(1);
    copy_ = new AssistantIconButton(
        QStringLiteral("doc.on.doc"), "nuvra_result_copy", true,
        [this] { AssistantChatBubble::copyToClipboard(request_.partialResponse); }, services, card_);
    // Watched for its focus events, so that the cancel button's state is worked out again as
    // keyboard focus enters or leaves this button.
    copy_->installEventFilter(this);
    header->addWidget(copy_);
    cancel_ = new AssistantIconButton(
        QStringLiteral("xmark"), "cancel", false,
        [this] {
            // An empty callback is allowed and makes the click do nothing; calling an empty
            // std::function would throw.
            if (onCancel_) {
                onCancel_();
            }
        },
        services, card_);
    cancel_->installEventFilter(this);
    header->addWidget(cancel_);
    retry_ = new QToolButton(card_);
    retry_->setObjectName(QStringLiteral("AssistantRetryButton"));
    retry_->setAutoRaise(true);
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->setFont(textRoleFont(CorvelTextRole::compactControl));
    // The style's flat tool button draws no focus of its own.
    KeyboardFocusRing::attach(retry_, 5);
    connect(retry_, &QToolButton::clicked, this, [this] {
        if (onRetry_) {
            onRetry_();
        }
    });
    header->addWidget(retry_);
    layout->addLayout(header);

    body_ = new RichMarkdownContentView(RichMarkdownPresentationStyle::assistant, services.opener, card_);
    // A live answer's links are not followed until it is saved.
    body_->setInternalURLHandler([](const QUrl&) { return true; });
    layout->addWidget(body_);

    dots_ = new AssistantTypingIndicator(card_);
    dots_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(dots_, 0, Qt::AlignLeft);
    phaseRow_ = new QWidget(card_);
    auto* phaseLayout = new QHBoxLayout(phaseRow_);
    phaseLayout->setContentsMargins(0, 0, 0, 0);
    phaseLayout->setSpacing(6);
    phaseText_ = new AssistantToneLabel(QString(), CorvelTheme::Role::textMuted,
                                        textRoleFont(CorvelTextRole::footnote), phaseRow_);
    phaseText_->setObjectName(QStringLiteral("AssistantPhaseLine"));
    phaseText_->setWordWrap(true);
    phaseLayout->addWidget(phaseText_, 1);
    layout->addWidget(phaseRow_);
}

void AssistantActiveRequestView::setRequest(const PendingNuvraRequest& request) {
    // An equal request changes nothing shown, so the render is skipped; the running loops still
    // take care of caret and countdown.
    if (request == request_) {
        return;
    }
    // Compared before request_ is overwritten, since afterwards the old texts are gone. During
    // streaming just the answer grows, and the bubble is then left untouched.
    const bool bubbleChanged = request.isQuestion != request_.isQuestion ||
                               request.prompt != request_.prompt ||
                               request.promptTitle != request_.promptTitle;
    request_ = request;
    if (bubbleChanged) {
        bubble_->setMessage(request_.isQuestion ? request_.prompt : request_.promptTitle);
    }
    render();
    syncTimers();
    // The card's surface and mark are painted by this widget, not by a child, so a changed skill
    // colour needs a repaint of its own.
    update();
}

void AssistantActiveRequestView::render() {
    // One time is used for the caret, the dots and the countdown, so they agree within a render.
    const QDateTime now = services_.clock->now();
    const bool reduceMotion = services_.reducesMotion();
    const PendingNuvraPhase& phase = request_.phase;
    const bool inProgress = AssistantPhasePresentation::isInProgress(phase);
    const AssistantPhasePresentation presentation(phase, AppLanguage::current(*services_.defaults));

    const QString body = displayedBody(request_, now, reduceMotion);
    // Parsing is skipped while the displayed text is the same. The caret is part of that text, so
    // a blink counts as a change and parses the answer again.
    if (body != shownBody_) {
        shownBody_ = body;
        body_->setBlocks(SummaryMarkdownFormatter::parseBlocks(body));
        card_->setAccessibleDescription(SummaryMarkdownFormatter::plainText(body));
    }
    // Tests the answer itself, not the displayed body: a stream with no text yet may already hold
    // a caret, and the dots stand in for the body until text arrives.
    body_->setVisible(!request_.partialResponse.isEmpty());

    const bool showsDots = inProgress && request_.partialResponse.isEmpty();
    dots_->setVisible(showsDots);
    dots_->setActiveIndex(AssistantTypingIndicator::activeIndex(now, reduceMotion));
    dots_->setToolTip(presentation.title);
    dots_->setAccessibleName(presentation.title);

    phaseRow_->setVisible(!inProgress);
    if (!inProgress) {
        // The symbol is replaced only when its name differs, so countdown renders keep the same
        // widget. Deleting it also takes it out of the layout, and the new one goes in at index 0,
        // before the phase text.
        if (phaseSymbol_ == nullptr || phaseSymbol_->symbolName() != presentation.systemImage) {
            delete phaseSymbol_;
            phaseSymbol_ =
                new CorvelSymbolView(presentation.systemImage, 11, CorvelTheme::Role::textMuted, phaseRow_);
            static_cast<QHBoxLayout*>(phaseRow_->layout())->insertWidget(0, phaseSymbol_, 0, Qt::AlignTop);
        }
        phaseText_->setText(presentation.title);
    }

    // Copy is offered during progress only, and stays disabled until there is text to copy.
    copy_->setVisible(inProgress);
    copy_->setEnabled(!request_.partialResponse.isEmpty());
    cancel_->setVisible(inProgress);
    // Needed on each render, as the pointer may already rest on the card when the button becomes
    // visible.
    revealCancel();

    const bool failed = std::holds_alternative<PendingNuvraPhase::Failed>(phase.value());
    const auto* limited = std::get_if<PendingNuvraPhase::RateLimited>(&phase.value());
    retry_->setVisible(failed || limited != nullptr);
    if (failed) {
        retry_->setText(services_.text("retry"));
        retry_->setEnabled(true);
    } else if (limited != nullptr) {
        // With 12 seconds left the button shows the countdown text filled with 12 and is disabled;
        // at 0 it shows the plain retry text and can be clicked.
        const int seconds = secondsUntil(limited->retryAt, now);
        retry_->setText(seconds <= 0 ? services_.text("retry")
                                     : text::fillPlaceholders(services_.text("nuvra_retry_in_format"),
                                                              {qint64{seconds}}));
        retry_->setEnabled(seconds <= 0);
    }
    // Set after the text, so that a screen reader hears the same countdown or label that is shown.
    retry_->setAccessibleName(retry_->text());
}

bool AssistantActiveRequestView::isCancelRevealed() const {
    // isHidden() reports whether the button itself was hidden, so the answer doesn't depend on the
    // window being on screen, as isVisible() would.
    return !cancel_->isHidden() && cancel_->isRevealed();
}

void AssistantActiveRequestView::revealCancel() {
    // Shown under the pointer; the keyboard reaches it in the focus chain and shows it too.
    cancel_->setRevealed(hovering_ || cancel_->hasFocus());
}

bool AssistantActiveRequestView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        // The filter also sits on the copy and cancel buttons. Their own Enter and Leave must not
        // count: leaving a button for the card around it would otherwise clear hovering_ while the
        // pointer is still inside.
        if (watched == card_) {
            hovering_ = true;
            revealCancel();
        }
        break;
    case QEvent::Leave:
        if (watched == card_) {
            hovering_ = false;
            revealCancel();
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Qt has already moved the focus when these events arrive, so hasFocus() in revealCancel()
        // gives the new state.
        revealCancel();
        break;
    default:
        break;
    }
    // The events are observed, not consumed, so the buttons still handle their own hover and
    // focus.
    return QWidget::eventFilter(watched, event);
}

void AssistantActiveRequestView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one unit wide is centred on the outline, so the half-unit inset keeps the border
    // inside the card and on whole pixels: a card of 100 by 40 at the origin is drawn as 99 by 39
    // from (0.5, 0.5).
    const QRectF card = QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(CorvelTheme::color(CorvelTheme::Role::messageSurface, palette()));
    painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::messageBorder, palette()), 1));
    painter.drawRoundedRect(card, 8, 8);
    // mark_ paints nothing itself; it reserves the place in the header. Its geometry is relative
    // to the card, hence the mapping into this widget's coordinates before the icon is drawn
    // there.
    const QRect mark(card_->mapTo(this, mark_->geometry().topLeft()), mark_->size());
    CorvelProductIcon::paint(
        painter, QRectF(mark), CorvelProductIconName::message,
        AssistantSkillColors::color(request_.skillColor.value_or(AssistantSkillColor::Accent), palette()));
}

void AssistantActiveRequestView::tick() {
    // The caret and the dots only move while someone can see them: a card scrolled out of view
    // skips the tick (and its parse of the answer) and catches up at the next one in view.
    if (visibleRegion().isEmpty()) {
        return;
    }
    render();
}

void AssistantActiveRequestView::countDown() {
    // Unlike tick(), this has no visibility check: the retry button must become enabled on time
    // even when the card is scrolled out of view.
    render();
}

void AssistantActiveRequestView::syncTimers() {
    const bool inProgress = AssistantPhasePresentation::isInProgress(request_.phase);
    // The flag makes repeated calls harmless. setRequest() comes here with each new piece of the
    // answer, and restarting the loop each time would begin its wait again, so that quick updates
    // could keep the caret from moving.
    if (inProgress && !ticking_) {
        ticking_ = true;
        startLoop(ticker_, kTickSeconds, &AssistantActiveRequestView::tick);
    } else if (!inProgress && ticking_) {
        ticking_ = false;
        ticker_.cancel();
    }
    const bool limited = std::holds_alternative<PendingNuvraPhase::RateLimited>(request_.phase.value());
    // The countdown runs as long as the phase is rate limited, also past zero; it ends when
    // another phase arrives.
    if (limited && !countingDown_) {
        countingDown_ = true;
        startLoop(countdown_, 1.0, &AssistantActiveRequestView::countDown);
    } else if (!limited && countingDown_) {
        countingDown_ = false;
        countdown_.cancel();
    }
}

void AssistantActiveRequestView::startLoop(CancellationSource& source, double period,
                                           void (AssistantActiveRequestView::*step)()) {
    // A fresh source per loop keeps a new loop clear of the cancellation that ended the one before
    // it.
    source = CancellationSource();
    const QPointer<AssistantActiveRequestView> guard(this);
    // Taken out of the view so that the loop can sleep without touching it. The clock must outlive
    // the loop, which may still be waiting on it when the view goes.
    const AsyncClock* clock = services_.clock;
    TaskHandle<>::start(
        [guard, clock, period, step](CancellationToken token) -> QCoro::Task<void> {
            while (!token.isCancelled()) {
                // Sleeps before the first step, as the caller has just rendered.
                co_await clock->sleep(period, token);
                // Fetched anew after each wait, because the view can be destroyed or the loop
                // cancelled meanwhile. Holding the plain pointer across the wait would leave it
                // dangling.
                AssistantActiveRequestView* const self = guard.data();
                if (self == nullptr || token.isCancelled()) {
                    co_return;
                }
                (self->*step)();
            }
        },
        source.token());
}

} // namespace corvel
