/*
 * Shows a note's summary as formatted text, or a card that stands in for it while there is none.
 * New inputs lead to a rebuild, which parses the summary if its source changed, chooses the
 * content and fills one of two stacked pages. Costly parses run on the thread pool, first the
 * start and then the whole, and a generation number keeps outdated results off the page. Finished
 * readings go into a memo that can be shared with another view. The writing card refreshes its
 * texts in a loop that runs while the view is shown.
 */
#include "ui/detail/SummaryTabView.h"

#include "assistant/SummaryEvidenceLink.h"
#include "assistant/SummaryMarkdownFormatter.h"
#include "assistant/SummaryProgress.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/OffThread.h"
#include "foundation/TaskHandle.h"
#include "platform/DesktopReduceMotion.h"
#include "ui/design/CorvelActivityIndicator.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelCard.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelScrollEdgeFades.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/MarkdownLinkRouting.h"
#include "ui/design/SelectableSummaryTextView.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/detail/EmptyStateCard.h"
#include "ui/shared/MeetingNotesReadingColumn.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace corvel {

namespace {

// Looks only as far as the first visible character: a trimmed copy of a long summary costs a frame.
bool hasVisibleText(const std::optional<QString>& summary) {
    // A missing, an empty and a whitespace-only summary all count as having no text.
    return summary && std::any_of(summary->cbegin(), summary->cend(),
                                  [](QChar character) { return !character.isSpace(); });
}

} // namespace

// Matches only if document, summary, turns and duration are all equal. The pointer leads into the
// memo's own storage, so callers copy what they need before anything else is kept.
const SummaryTabView::Memo::Reading* SummaryTabView::Memo::find(const Source& source) const {
    return reading_ && reading_->source == source ? &*reading_ : nullptr;
}

SummaryTabView::SummaryTabView(const Inputs& inputs, const MeetingNoteDetailEnvironment& environment,
                               QWidget* parent, std::shared_ptr<Memo> memo)
    : QWidget(parent)
    , inputs_(inputs)
    , environment_(environment)
    , memo_(memo ? std::move(memo) : std::make_shared<Memo>()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(12);
    auto* pages = new QWidget(this);
    stack_ = new QStackedLayout(pages);
    textView_ = new SelectableSummaryTextView(environment.urlOpener, pages);
    CorvelScrollEdgeFades::install(textView_, CorvelTheme::Role::canvas);
    textView_->setAccessibleName(text("meeting_notes_tab_summary"));
    // Links are checked against what the note holds when they are clicked, not when they were drawn.
    textView_->setInternalURLHandler(MarkdownLinkRouting::transcriptLinkHandler(
        [this] { return inputs_.speakerTurns; }, [this] { return inputs_.duration; },
        [this](const SummaryEvidenceTarget& target) {
            // The handler is optional; without one a click on an evidence link does nothing here.
            if (inputs_.onOpenEvidenceLink) {
                inputs_.onOpenEvidenceLink(target);
            }
        }));
    cardPage_ = new QWidget(pages);
    auto* cardColumn = new QVBoxLayout(cardPage_);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    // The stretch stays last: cards are inserted at index 0, above it, and so sit at the top of
    // the page.
    cardColumn->addStretch(1);
    stack_->addWidget(textView_);
    stack_->addWidget(cardPage_);
    column->addWidget(pages, 1);
    rebuild();
}

SummaryTabView::~SummaryTabView() {
    // The tick loop checks its token and a guarded view pointer after each sleep, so it ends
    // without touching the destroyed view.
    writingTicks_.cancel();
}

QString SummaryTabView::text(const char* key) const {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), *environment_.defaults);
}

// The order of the checks decides. Blocks win over everything, so a readable summary stays on show
// even if `summaryFailed` is set. Failure comes before writing: with both `summaryFailed` and
// `summaryGenerating` set, the failure card is shown. Without AI enhancement, and with neither
// blocks nor a failure, the page stays blank.
SummaryTabView::Content SummaryTabView::chooseContent(bool hasBlocks, const Inputs& inputs) {
    if (hasBlocks) {
        return Content::summary;
    }
    if (inputs.summaryFailed) {
        return Content::failure;
    }
    if (inputs.summaryGenerating && inputs.hasAIEnhancement) {
        return Content::writing;
    }
    if (inputs.hasAIEnhancement) {
        return inputs.processingPhase ? Content::processing : Content::empty;
    }
    return Content::nothing;
}

void SummaryTabView::setInputs(const Inputs& inputs) {
    // Compared before `inputs_` is overwritten, as the old document ID is gone afterwards.
    const bool otherDocument = inputs.documentID != inputs_.documentID;
    inputs_ = inputs;
    if (otherDocument) {
        // Counts the new note as rendered at once, so that a summary arriving for it later may
        // fade in without another show event.
        renderedDocumentID_ = inputs_.documentID;
        // A newly selected note shows at once; only a summary arriving later fades.
        hasVisibleSummary_ = hasVisibleText(inputs_.summary);
        rebuild();
        return;
    }
    const bool visible = hasVisibleText(inputs_.summary);
    // Must be worked out before `hasVisibleSummary_` is updated. A summary that disappears fades
    // too: the card replacing it is then the page that fades in.
    const bool fade = visible != hasVisibleSummary_ && wantsFade();
    hasVisibleSummary_ = visible;
    // Comes before the fade because `fadeIn` picks its page by the content chosen here.
    rebuild();
    if (fade) {
        fadeIn();
    }
}

bool SummaryTabView::wantsFade() const {
    const DesktopReduceMotion* const motion = environment_.reduceMotion;
    if (motion != nullptr && motion->reduceMotion()) {
        return false;
    }
    // The ID is set when the view is shown or switched to another document. A summary that arrives
    // before the first of these appears without a fade.
    return renderedDocumentID_ && *renderedDocumentID_ == inputs_.documentID;
}

// Brings `blocks_` and `pieces_` in line with the inputs. Turns and duration belong to the
// compared source because the links in the summary are checked against them, so a changed
// transcript causes a new parse even if the summary text is the same.
void SummaryTabView::parseIfNeeded() {
    Source source =
        std::make_tuple(inputs_.documentID, inputs_.summary, inputs_.speakerTurns, inputs_.duration);
    if (parsedFrom_ && *parsedFrom_ == source) {
        return;
    }
    blocks_.clear();
    pieces_.clear();
    // Disowns a parse still running for the previous source: its generation no longer matches, so
    // its result is not applied.
    parsing_.reset();
    keepsPlace_ = false;
    // Many turns send even a short summary to the pool, since sanitising takes the whole list of
    // turns.
    const bool manyTurns = inputs_.speakerTurns.size() > kCheckHereTurns;
    if (const Memo::Reading* kept = memo_->find(source); kept != nullptr) {
        blocks_ = kept->blocks;
        pieces_ = kept->pieces;
    } else if (hasVisibleText(inputs_.summary) && (inputs_.summary->size() > kParseHereLength || manyTurns)) {
        // Leaves `blocks_` empty for now; the generation set in `parsing_` makes `rebuild` show
        // the text page meanwhile.
        parseElsewhere(source);
    } else if (inputs_.summary && !inputs_.summary->isEmpty()) {
        blocks_ = SummaryMarkdownFormatter::parseBlocks(
            SummaryEvidenceLink::sanitizeMarkdown(*inputs_.summary, inputs_.speakerTurns, inputs_.duration));
        // Kept without pieces, which `rebuild` takes as the sign to hand the text view the blocks
        // alone.
        memo_->keep({source, blocks_, {}});
    }
    // Recorded even though a pool parse may still be running. The rebuilds that apply its results
    // then return early above, instead of clearing the new blocks and starting the parse again.
    parsedFrom_ = std::move(source);
}

namespace {

// Runs on the pool and works only on its arguments. The text behind `summary` must live until it
// returns, which the calling jobs ensure by owning a copy of the source. `source` is left unset
// for the caller to fill in.
SummaryTabView::Memo::Reading readingOf(QStringView summary, const QList<SpeakerTurn>& turns,
                                        std::optional<double> duration) {
    SummaryTabView::Memo::Reading reading;
    reading.blocks = SummaryMarkdownFormatter::parseBlocks(
        SummaryEvidenceLink::sanitizeMarkdown(summary, turns, duration));
    reading.pieces = SummaryAttributedDocumentBuilder::prepare(reading.blocks);
    return reading;
}

} // namespace

void SummaryTabView::parseElsewhere(const Source& source) {
    // The summary must be present; the caller has checked that it holds visible text.
    const QString& summary = *std::get<1>(source);
    // The counter only rises, so a late result cannot match a newer parse, even one for the same
    // note after switching away and back.
    const quint64 generation = ++parseGeneration_;
    parsing_ = generation;
    // The start: up to the last line break within the length parsed here, else that length. A summary
    // no longer than that is its own start, read once with the whole.
    qsizetype startLength = 0;
    if (summary.size() > kParseHereLength) {
        // If the limit were 1000 and the last break within it at index 950, the start would be the
        // 950 characters before that break. With no break, or one only at index 0, the cut falls
        // at the limit itself, so the start is never empty.
        const qsizetype lineEnd = summary.lastIndexOf(QLatin1Char('\n'), kParseHereLength - 1);
        startLength = lineEnd > 0 ? lineEnd : kParseHereLength;
    }
    // The start is read first, on the pool too: even a start can hold marks that take the inline parser
    // longer than a frame. The whole follows; it is kept in the memo even when the tab is gone by then,
    // so that the host's next tab for the same note shows it at once.
    auto readStart = [source, startLength] {
        return readingOf(QStringView(*std::get<1>(source)).left(startLength), std::get<2>(source),
                         std::get<3>(source));
    };
    auto readWhole = [source] {
        return readingOf(*std::get<1>(source), std::get<2>(source), std::get<3>(source));
    };
    TaskHandle<>::start([self = QPointer<SummaryTabView>(this), generation, memo = memo_, source, startLength,
                         startJob = std::move(readStart),
                         wholeJob = std::move(readWhole)](CancellationToken) mutable -> QCoro::Task<void> {
        if (startLength > 0) {
            auto read = std::move(startJob);
            Memo::Reading start = co_await OffThread::onPool(QThreadPool::globalInstance(), std::move(read));
            SummaryTabView* const view = self.data();
            // A destroyed view does not end the job, as the whole is still wanted for the memo. A
            // view that has moved on ends it here, before the longer parse.
            if (view != nullptr) {
                if (view->parsing_ != generation) {
                    co_return; // the tab shows something else now
                }
                view->applyStart(generation, std::move(start));
            }
        }
        auto read = std::move(wholeJob);
        Memo::Reading whole = co_await OffThread::onPool(QThreadPool::globalInstance(), std::move(read));
        // Set before the reading is kept, because `find` compares it. The memo is given the
        // reading without a move, as its blocks and pieces go on to the view below.
        whole.source = std::move(source);
        memo->keep(whole);
        SummaryTabView* const view = self.data();
        if (view == nullptr) {
            co_return;
        }
        view->applyParsed(generation, std::move(whole.blocks), std::move(whole.pieces));
    });
}

// `parsing_` stays set, so that the whole, which carries the same generation, is still accepted
// afterwards.
void SummaryTabView::applyStart(quint64 generation, Memo::Reading start) {
    if (parsing_ != generation) {
        return;
    }
    blocks_ = std::move(start.blocks);
    pieces_ = std::move(start.pieces);
    rebuild();
}

void SummaryTabView::applyParsed(quint64 generation, QList<SummaryContentBlock> blocks,
                                 QList<SummaryDocumentPiece> pieces) {
    // A parse for a note, summary or transcript the tab no longer shows.
    if (parsing_ != generation) {
        return;
    }
    // Cleared before the rebuild: if the whole yielded no blocks, a leftover generation would keep
    // an empty text page up instead of the fitting card.
    parsing_.reset();
    const bool hadSummary = content_ == Content::summary;
    blocks_ = std::move(blocks);
    pieces_ = std::move(pieces);
    // Tells the text view that this replaces a summary page already on show, normally the start of
    // the same text, rather than opening a new one.
    keepsPlace_ = hadSummary;
    rebuild();
}

void SummaryTabView::rebuild() {
    parseIfNeeded();
    // A summary still read elsewhere, its start not yet back, shows as an empty summary, not a card.
    content_ = chooseContent(!blocks_.isEmpty() || parsing_.has_value(), inputs_);
    if (content_ == Content::summary) {
        writingTicks_.cancel();
        // No pieces means that the blocks were parsed on this thread, or that nothing has come
        // back from the pool yet.
        if (pieces_.isEmpty()) {
            textView_->setSummary(inputs_.documentID, blocks_);
        } else {
            textView_->setSummary(inputs_.documentID, blocks_, pieces_, keepsPlace_);
        }
        stack_->setCurrentWidget(textView_);
        return;
    }
    buildCard();
    stack_->setCurrentWidget(cardPage_);
}

// Replaces the whole card instead of updating it, so each change of inputs that leads to a card
// builds new widgets. The summary page does not come through here, and an earlier card then stays
// behind it.
void SummaryTabView::buildCard() {
    writingTicks_.cancel();
    auto* layout = static_cast<QVBoxLayout*>(cardPage_->layout());
    if (card_ != nullptr) {
        layout->removeWidget(card_);
        delete card_;
        card_ = nullptr;
    }
    // These pointed into the deleted card. They are cleared because not every kind of card sets
    // all of them again.
    cardButton_ = nullptr;
    cardTitle_ = cardSubtitle_ = cardDetail_ = nullptr;
    QWidget* inner = nullptr;
    switch (content_) {
    case Content::summary:
    case Content::nothing:
        return;
    case Content::empty: {
        auto* empty = new EmptyStateCard(text("meeting_notes_summary_empty_title"),
                                         text("meeting_notes_summary_empty_subtitle"),
                                         QStringLiteral("list.bullet.rectangle"));
        cardTitle_ = empty->titleLabel();
        cardSubtitle_ = empty->subtitleLabel();
        inner = empty;
        break;
    }
    case Content::failure: {
        // One card serves both the failed and the retrying state; symbol, texts and button follow
        // this flag.
        const bool retrying = inputs_.isRetryingSummary;
        auto* box = new QWidget;
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(20, 28, 20, 28);
        stack->setSpacing(10);
        auto* symbol =
            new CorvelSymbolView(retrying ? QStringLiteral("arrow.triangle.2.circlepath")
                                          : QStringLiteral("exclamationmark.triangle"),
                                 20, retrying ? CorvelTheme::Role::accent : CorvelTheme::Role::warning, box);
        stack->addWidget(symbol, 0, Qt::AlignHCenter);
        cardTitle_ = corvelLabel(
            text(retrying ? "meeting_notes_summary_retrying_title" : "meeting_notes_summary_failed_title"),
            CorvelTextRole::sectionTitle, box, {.wrap = true, .alignment = Qt::AlignHCenter});
        cardSubtitle_ = corvelLabel(text(retrying ? "meeting_notes_summary_retrying_subtitle"
                                                  : "meeting_notes_summary_failed_subtitle"),
                                    CorvelTextRole::meta, box, {.wrap = true, .alignment = Qt::AlignHCenter});
        stack->addWidget(cardTitle_);
        stack->addWidget(cardSubtitle_);
        if (inputs_.hasAIEnhancement && inputs_.onRetrySummary) {
            cardButton_ = new CorvelButton(text(retrying ? "meeting_notes_summary_retrying_action"
                                                         : "meeting_notes_summary_failed_retry"),
                                           CorvelButtonVariant::secondary, false, box);
            // Disabled during a retry, so a second one cannot be started from this button.
            cardButton_->setEnabled(!retrying);
            connect(cardButton_, &QAbstractButton::clicked, this, [this] {
                if (inputs_.onRetrySummary) {
                    inputs_.onRetrySummary();
                }
            });
            stack->addSpacing(2);
            stack->addWidget(cardButton_, 0, Qt::AlignHCenter);
        }
        inner = box;
        break;
    }
    case Content::writing:
    case Content::processing: {
        const bool writing = content_ == Content::writing;
        auto* box = new QWidget;
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(writing ? 10 : 12);
        auto* running =
            new CorvelActivityIndicator(16, CorvelTheme::Role::textMuted, environment_.reduceMotion, box);
        stack->addWidget(running, 0, Qt::AlignHCenter);
        // The writing card starts with blank labels, which `refreshWritingTexts` fills once the
        // card is in place; the processing texts are fixed.
        cardTitle_ =
            corvelLabel(writing ? QString() : text("meeting_notes_summary_processing_title"),
                        CorvelTextRole::sectionTitle, box, {.wrap = true, .alignment = Qt::AlignHCenter});
        cardSubtitle_ = corvelLabel(writing ? QString() : text("meeting_notes_summary_processing_subtitle"),
                                    CorvelTextRole::meta, box, {.wrap = true, .alignment = Qt::AlignHCenter});
        stack->addWidget(cardTitle_);
        stack->addWidget(cardSubtitle_);
        if (writing) {
            cardDetail_ = new QLabel(box);
            cardDetail_->setTextFormat(Qt::PlainText);
            cardDetail_->setFont(textRoleFont(CorvelTextRole::timestamp));
            cardDetail_->setAlignment(Qt::AlignHCenter);
            ThemeColorBinding::bind(cardDetail_, {{QPalette::WindowText, CorvelTheme::Role::textMuted}});
            stack->addWidget(cardDetail_);
            if (inputs_.onReadTranscript) {
                cardButton_ = new CorvelButton(text("meeting_notes_summary_read_transcript"),
                                               CorvelButtonVariant::secondary, true, box);
                connect(cardButton_, &QAbstractButton::clicked, this, [this] {
                    if (inputs_.onReadTranscript) {
                        inputs_.onReadTranscript();
                    }
                });
                stack->addSpacing(4);
                stack->addWidget(cardButton_, 0, Qt::AlignHCenter);
            }
        }
        auto* card = new CorvelCard(20, CorvelTheme::Role::surface, 12);
        card->setContent(box);
        inner = card;
        break;
    }
    }
    card_ = MeetingNotesReadingColumn::readingColumn(inner, cardPage_);
    layout->insertWidget(0, card_);
    // Has to follow the assignment of `card_`, whose accessible name the refresh sets. A card
    // built while the view is hidden gets no ticks yet; `showEvent` starts them.
    if (content_ == Content::writing) {
        refreshWritingTexts();
        if (isVisible()) {
            startWritingTicks();
        }
    }
}

void SummaryTabView::refreshWritingTexts() {
    // The content check matters because a writing card can remain behind the summary page. While
    // the content is writing and a title exists, `cardDetail_` and `card_` exist as well, so they
    // are used unchecked below.
    if (content_ != Content::writing || cardTitle_ == nullptr) {
        return;
    }
    const UserDefaults& defaults = *environment_.defaults;
    // Resolved anew at each call, since the result depends on the current time. Without a result
    // the general writing texts are used and the detail line is hidden.
    const std::optional<SummaryProgress> progress =
        SummaryProgress::resolve(inputs_.meetingEndedAt, environment_.clock->now(), defaults);
    cardTitle_->setText(progress ? progress->title(defaults) : text("meeting_notes_summary_writing_title"));
    cardSubtitle_->setText(progress ? progress->subtitle(defaults)
                                    : text("meeting_notes_summary_writing_subtitle"));
    cardDetail_->setVisible(progress.has_value());
    cardDetail_->setText(progress ? progress->endedText() : QString());
    card_->setAccessibleName(cardTitle_->text());
    card_->setAccessibleDescription(cardSubtitle_->text());
}

void SummaryTabView::startWritingTicks() {
    // Stops an earlier loop first, so calls from both `buildCard` and `showEvent` leave one loop
    // running. The new source gives the new loop a token of its own.
    writingTicks_.cancel();
    writingTicks_ = CancellationSource();
    const QPointer<SummaryTabView> self(this);
    // Taken out of the view so that the loop can sleep without touching it; the clock has to
    // outlive the loop.
    const AsyncClock* clock = environment_.clock;
    TaskHandle<>::start(
        [self, clock](CancellationToken token) -> QCoro::Task<void> {
            while (!token.isCancelled()) {
                co_await clock->sleep(kWritingTickSeconds, token);
                SummaryTabView* const view = self.data();
                // Checked after the sleep because the view may have been destroyed, hidden or
                // given other content in the meantime.
                if (view == nullptr || token.isCancelled()) {
                    co_return;
                }
                view->refreshWritingTexts();
            }
        },
        writingTicks_.token());
}

void SummaryTabView::fadeIn() {
    QWidget* const target = content_ == Content::summary ? static_cast<QWidget*>(textView_) : cardPage_;
    if (QPropertyAnimation* const running = fade_.data(); running != nullptr) {
        running->stop();
    }
    // The effect exists only while the fade runs, so the text is never drawn through it otherwise.
    auto* effect = new QGraphicsOpacityEffect(target);
    // Set before the effect is installed, so the new content is not painted at the effect's
    // default opacity before the first animation step.
    effect->setOpacity(0);
    target->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setDuration(static_cast<int>(kArrivalFadeSeconds * 1000));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    const QPointer<QWidget> faded(target);
    // Removing the effect also deletes it, as the widget owns it. The guarded pointer covers a
    // page destroyed before the animation ends.
    connect(animation, &QPropertyAnimation::finished, this, [faded] {
        if (QWidget* const widget = faded.data(); widget != nullptr) {
            widget->setGraphicsEffect(nullptr);
        }
    });
    connect(animation, &QObject::destroyed, this, [faded] {
        if (QWidget* const widget = faded.data(); widget != nullptr) {
            widget->setGraphicsEffect(nullptr);
        }
    });
    fade_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Either page can be the one fading, and an effect is present only during a fade.
bool SummaryTabView::isFading() const {
    return textView_->graphicsEffect() != nullptr || cardPage_->graphicsEffect() != nullptr;
}

QString SummaryTabView::cardTitle() const {
    return cardTitle_ != nullptr ? cardTitle_->text() : QString();
}

QString SummaryTabView::cardSubtitle() const {
    return cardSubtitle_ != nullptr ? cardSubtitle_->text() : QString();
}

QString SummaryTabView::cardDetail() const {
    // `isHidden` is true only if the label itself was hidden, so the text is also returned while
    // the view is not on screen.
    return cardDetail_ != nullptr && !cardDetail_->isHidden() ? cardDetail_->text() : QString();
}

void SummaryTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // From now on a summary arriving for this note counts as a change the user can see, and may
    // fade.
    renderedDocumentID_ = inputs_.documentID;
    if (content_ == Content::writing) {
        // No ticks ran while the view was hidden, so the progress texts may be out of date.
        refreshWritingTexts();
        startWritingTicks();
    }
}

void SummaryTabView::hideEvent(QHideEvent* event) {
    writingTicks_.cancel();
    QWidget::hideEvent(event);
}

} // namespace corvel
