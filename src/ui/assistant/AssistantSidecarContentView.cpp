#include "ui/assistant/AssistantSidecarContentView.h"

#include "foundation/AppLanguage.h"
#include "foundation/AsyncClock.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "prompts/NuvraConversationHistory.h"
#include "prompts/NuvraSkillStore.h"
#include "prompts/NuvraSkillStoreError.h"
#include "ui/assistant/AssistantActiveRequestView.h"
#include "ui/assistant/AssistantChatBubble.h"
#include "ui/assistant/AssistantEmptyHistoryView.h"
#include "ui/assistant/AssistantHistoryColumnLayout.h"
#include "ui/assistant/AssistantHistoryScrollArea.h"
#include "ui/assistant/AssistantInlineNotice.h"
#include "ui/assistant/AssistantInputBar.h"
#include "ui/assistant/AssistantPromptShortcutsView.h"
#include "ui/assistant/AssistantSidecarHeader.h"
#include "ui/assistant/AssistantSidecarInputs.h"
#include "ui/assistant/AssistantSkillIdentity.h"
#include "ui/assistant/AssistantToneLabel.h"
#include "ui/assistant/NuvraSkillGallerySheet.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelOverlayScrollers.h"
#include "ui/design/CorvelScrollEdgeFades.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <optional>
#include <utility>

namespace corvel {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

bool isAvailable(NuvraSkillAvailability availability, NuvraMeetingPhase phase) {
    switch (availability) {
    case NuvraSkillAvailability::DuringMeeting:
        return phase == NuvraMeetingPhase::DuringMeeting;
    case NuvraSkillAvailability::AfterMeeting:
        return phase == NuvraMeetingPhase::AfterMeeting;
    case NuvraSkillAvailability::Both:
        break;
    }
    return true;
}

AssistantInlineNotice* errorLine(QWidget* parent) {
    auto* line =
        new AssistantInlineNotice(QStringLiteral("exclamationmark.circle"), CorvelTheme::Role::error, parent);
    line->hide();
    return line;
}

} // namespace

AssistantSidecarContentView::AssistantSidecarContentView(const AssistantPanelServices& services,
                                                         NuvraSkillStore& skillStore, Actions actions,
                                                         QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , skillStore_(skillStore)
    , actions_(std::move(actions)) {
    setObjectName(QStringLiteral("AssistantSidecarContentView"));
    rowBuilder_ = new QTimer(this);
    rowBuilder_->setSingleShot(true);
    rowBuilder_->setInterval(0);
    connect(rowBuilder_, &QTimer::timeout, this, &AssistantSidecarContentView::buildWaitingRows);
    reveal_ = new QVariantAnimation(this);
    reveal_->setDuration(kRevealMs);
    reveal_->setEasingCurve(QEasingCurve::OutCubic);
    reveal_->setStartValue(0.0);
    reveal_->setEndValue(1.0);
    connect(reveal_, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
        // Follows a maximum that grows while the animation runs, so it always lands on the end.
        QScrollBar* bar = scroll_->verticalScrollBar();
        const int start = reveal_->property("start").toInt();
        revealing_ = true;
        bar->setValue(start + static_cast<int>((bar->maximum() - start) * progress.toDouble()));
        revealing_ = false;
    });
    connect(reveal_, &QVariantAnimation::finished, this, [this] {
        revealing_ = true;
        scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
        revealing_ = false;
        measurePinned();
    });
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    header_ = new AssistantSidecarHeader(actions_.collapse, *services_.defaults, this);
    root->addWidget(header_);
    buildHistory(root);
    buildComposer(root);
    connect(&skillStore_, &NuvraSkillStore::skillsChanged, this,
            &AssistantSidecarContentView::refreshSkillIdentities);
    followAppLanguage(*services_.defaults, this, [this] { retranslate(); });
    state_.setInputs({});
    renderHistory();
    renderControls();
    renderChips();
    // The observer finds its scroll area a turn after it is made.
    QTimer::singleShot(0, this, &AssistantSidecarContentView::measurePinned);
}

void AssistantSidecarContentView::nameHistory() {
    scroll_->setAccessibleName(services_.text("nuvra_history"));
    jump_->setText(services_.text("nuvra_new_activity"));
    jump_->setAccessibleName(services_.text("nuvra_new_activity"));
}

void AssistantSidecarContentView::retranslate() {
    nameHistory();
    // A saved prompt's question shows the prompt's title in the language of the moment, and the empty
    // history's hint and examples are texts of the moment too: those rows are made again, as for a
    // change of the skills. Every other row and the composer follow the language by themselves.
    delete empty_;
    empty_ = nullptr;
    refreshSkillIdentities();
    // A removal's failure still shown says why in the new language.
    if (state_.skillManagementErrorMessage() && deletionError_) {
        state_.skillDeletionFinished(deletionError_->localizedDescription(*services_.defaults));
        renderControls();
    }
}

void AssistantSidecarContentView::refreshSkillIdentities() {
    // A saved answer shows the title and colour of the skill it came from, looked up in the skills of
    // the moment: a removed skill no longer names it and a new one may; those rows are made again.
    for (auto shown = shownEntries_.begin(); shown != shownEntries_.end();) {
        const auto* run = std::get_if<ReusablePromptRun>(&shown->second.value());
        if (run != nullptr && run->kind == NuvraRunKind::ReusablePrompt) {
            shown = shownEntries_.erase(shown);
        } else {
            ++shown;
        }
    }
    renderHistory();
    renderChips();
}

QTextEdit* AssistantSidecarContentView::composer() const {
    return inputBar_->composer();
}

void AssistantSidecarContentView::buildHistory(QVBoxLayout* root) {
    auto* layer = new QWidget(this);
    auto* grid = new QGridLayout(layer);
    grid->setContentsMargins(0, 0, 0, 0);
    scroll_ = new AssistantHistoryScrollArea(layer);
    scroll_->setObjectName(QStringLiteral("AssistantHistoryView"));
    // Focus goes to the rows' controls; the area itself is only their frame.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is transient and lies over the answers either way. Shown only as needed, it would make
    // the area measure the whole history again at every width the bar could take away, on each change
    // of its height (every streamed delta); always on, it is still drawn only while there is more.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The bar floats over the answers and fades after scrolling; the edges sink into the canvas.
    corvelUseOverlayScrollers(scroll_);
    CorvelScrollEdgeFades::install(scroll_, CorvelTheme::Role::canvas);
    column_ = new QWidget(scroll_);
    // Rows stack from the top, so a short history sits under the header.
    columnLayout_ = new AssistantHistoryColumnLayout(column_);
    columnLayout_->setContentsMargins(16, 12, 16, 12);
    columnLayout_->setSpacing(14);
    notice_ = errorLine(column_);
    notice_->setObjectName(QStringLiteral("AssistantInlineNotice"));
    columnLayout_->addWidget(notice_);
    scroll_->setWidget(column_);
    // The painted canvas shows through the history.
    scroll_->viewport()->setAutoFillBackground(false);
    column_->setAutoFillBackground(false);
    grid->addWidget(scroll_, 0, 0);
    jump_ = new CorvelButton(services_.text("nuvra_new_activity"), CorvelButtonVariant::primary, layer);
    jump_->setObjectName(QStringLiteral("AssistantJumpToLatestButton"));
    jump_->setCompact(true);
    jump_->setTrailingSymbol(QStringLiteral("arrow.down"));
    nameHistory();
    jump_->hide();
    connect(jump_, &CorvelButton::clicked, this, &AssistantSidecarContentView::revealLatest);
    grid->addWidget(jump_, 0, 0, Qt::AlignBottom | Qt::AlignRight);
    grid->setContentsMargins(0, 0, 0, 0);
    root->addWidget(layer, 1);
    // The observer measures when the reader scrolls and when the visible area changes size; a growing
    // history alone reports nothing, so streaming never flips the pinned state by itself.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // A scroll of the reader's own ends a glide to the end.
        if (!revealing_) {
            reveal_->stop();
        }
        measurePinned();
    });
    // A history that follows its end and was last seen there stays there as it grows (the first
    // layout of a long history included); the reader's position is still measured only above.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (!state_.followState().isFollowingLatest || reveal_->state() == QAbstractAnimation::Running ||
            (hasMeasured_ && !lastPinned_)) {
            return;
        }
        revealing_ = true;
        scroll_->verticalScrollBar()->setValue(maximum);
        revealing_ = false;
    });
    scroll_->viewport()->installEventFilter(this);
}

void AssistantSidecarContentView::buildComposer(QVBoxLayout* root) {
    skillError_ = errorLine(this);
    skillError_->setObjectName(QStringLiteral("AssistantSkillErrorLine"));
    skillError_->layout()->setContentsMargins(16, 6, 16, 0);
    root->addWidget(skillError_);
    AssistantPromptShortcutsView::Callbacks chipActions;
    chipActions.runPrompt = [this](const ReusablePrompt& prompt) {
        if (actions_.runPrompt) {
            actions_.runPrompt(prompt);
        }
    };
    chipActions.addSkill = [this] { presentGallery(); };
    chipActions.deleteSkill = [this](const StoredNuvraSkill& skill) { confirmRemoval(skill); };
    chips_ = new AssistantPromptShortcutsView(services_, std::move(chipActions));
    AssistantInputBar::Callbacks barActions;
    barActions.submit = [this](const QString& question) { submit(question); };
    barActions.draftChanged = [this](const QString& draft) {
        if (actions_.draftChanged) {
            actions_.draftChanged(draft);
        }
        AssistantPanelInputs inputs = state_.inputs();
        inputs.draft = draft;
        state_.setInputs(inputs);
        // Only the send button depends on the draft; a keystroke touches nothing else.
        inputBar_->setCanSubmit(state_.canSubmitQuestion());
    };
    inputBar_ = new AssistantInputBar(services_, chips_, std::move(barActions), this);
    root->addWidget(inputBar_);
}

bool AssistantSidecarContentView::eventFilter(QObject* watched, QEvent* event) {
    if (scroll_ != nullptr && watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        QTimer::singleShot(0, this, &AssistantSidecarContentView::measurePinned);
    }
    return QWidget::eventFilter(watched, event);
}

void AssistantSidecarContentView::measurePinned() {
    // While the history glides to its end, passing positions and resizes are not the reader's.
    if (reveal_->state() == QAbstractAnimation::Running) {
        return;
    }
    const QScrollBar* bar = scroll_->verticalScrollBar();
    const bool pinned = bar->maximum() - bar->value() <= kPinnedTolerance;
    if (hasMeasured_ && pinned == lastPinned_) {
        return;
    }
    hasMeasured_ = true;
    lastPinned_ = pinned;
    ++pinnedReports_;
    state_.pinnedToBottomChanged(pinned);
    jump_->setVisible(state_.followState().hasNewActivity);
}

void AssistantSidecarContentView::submit(const QString& question) {
    state_.questionSubmitted(question, services_.clock->now());
    renderHistory();
    revealLatest();
    if (actions_.submitQuestion) {
        actions_.submitQuestion(question);
    }
}

void AssistantSidecarContentView::setInputs(const AssistantPanelInputs& inputs) {
    if (inputs == state_.inputs()) {
        return;
    }
    const QString previousConversation = state_.inputs().conversationID;
    const NuvraMeetingPhase previousPhase = state_.inputs().phase;
    const bool reveal = state_.setInputs(inputs);
    inputBar_->setDraft(inputs.draft);
    renderHistory();
    renderControls();
    if (previousPhase != inputs.phase) {
        renderChips();
    }
    if (previousConversation != inputs.conversationID) {
        // A new conversation's observer reports its position afresh.
        hasMeasured_ = false;
        QTimer::singleShot(0, this, &AssistantSidecarContentView::measurePinned);
    }
    if (reveal) {
        revealLatest();
    }
    jump_->setVisible(state_.followState().hasNewActivity);
}

void AssistantSidecarContentView::paintEvent(QPaintEvent*) {
    // The canvas is painted, not set in the palette, so it follows a change of look.
    QPainter painter(this);
    painter.fillRect(rect(), CorvelTheme::color(CorvelTheme::Role::canvas, palette()));
}

bool AssistantSidecarContentView::isJumpButtonShown() const {
    return !jump_->isHidden();
}

void AssistantSidecarContentView::revealLatest() {
    state_.revealedLatest();
    jump_->hide();
    if (services_.reducesMotion()) {
        reveal_->stop();
        // The layout settles a turn later; the end is taken then.
        QTimer::singleShot(0, this, [this] {
            // Unless the reader scrolled away within that turn.
            if (!state_.followState().isFollowingLatest) {
                return;
            }
            QScrollBar* bar = scroll_->verticalScrollBar();
            revealing_ = true;
            bar->setValue(bar->maximum());
            revealing_ = false;
        });
        return;
    }
    if (reveal_->state() == QAbstractAnimation::Running) {
        return;
    }
    reveal_->setProperty("start", scroll_->verticalScrollBar()->value());
    reveal_->start();
}

void AssistantSidecarContentView::renderControls() {
    const AssistantPanelInputs& inputs = state_.inputs();
    const bool showNotice = inputs.errorMessage.has_value() && inputs.activeRequests.isEmpty();
    notice_->setText(showNotice ? *inputs.errorMessage : QString());
    notice_->setVisible(showNotice);
    header_->setState(inputs.isEnabled, inputs.isTranscriptReady, inputs.isLive);
    const bool available = state_.actionsAvailable();
    inputBar_->setInputDisabled(!available);
    inputBar_->setCanSubmit(state_.canSubmitQuestion());
    inputBar_->setMessageAllowance(inputs.messageAllowance);
    inputBar_->setConversationUsage(
        NuvraConversationHistory::snapshot(inputs.runs, inputs.chat, 16000, 4000).usage);
    chips_->setState(!available, inputs.activeRequests);
    const std::optional<QString>& skillError = state_.skillManagementErrorMessage();
    skillError_->setText(skillError.value_or(QString()));
    skillError_->setVisible(skillError.has_value());
    if (empty_ != nullptr && emptyAsks_ != available) {
        renderHistory();
    }
}

void AssistantSidecarContentView::renderChips() {
    const NuvraMeetingPhase phase = state_.inputs().phase;
    QList<ReusablePrompt> prompts =
        AssistantSidecarInputs::quickActions(phase, AppLanguage::current(*services_.defaults));
    for (const ReusablePrompt& prompt : skillStore_.prompts()) {
        if (isAvailable(prompt.availability, phase)) {
            prompts.append(prompt);
        }
    }
    QList<StoredNuvraSkill> skills;
    for (const StoredNuvraSkill& skill : skillStore_.visibleSkills()) {
        if (isAvailable(skill.availability, phase)) {
            skills.append(skill);
        }
    }
    chips_->setContent(prompts, skills);
    chips_->setState(!state_.actionsAvailable(), state_.inputs().activeRequests);
    // The keyboard goes from the composer to send, then along the chips and their skill menus.
    QWidget* previous = inputBar_->sendButton();
    for (QWidget* control : chips_->focusOrder()) {
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

void AssistantSidecarContentView::presentGallery() {
    state_.addSkillRequested();
    renderControls();
    if (gallery_ != nullptr) {
        return;
    }
    auto* sheet = new NuvraSkillGallerySheet(state_.inputs().phase, skillStore_, services_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { state_.galleryDismissed(); });
    gallery_ = sheet;
    sheet->open();
}

void AssistantSidecarContentView::confirmRemoval(const StoredNuvraSkill& skill) {
    state_.deleteSkillRequested(skill);
    renderControls();
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("AssistantSkillRemovalConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setText(
        text::fillPlaceholders(services_.text("nuvra_skill_remove_confirmation_title"), {skill.title}));
    box->setInformativeText(services_.text("nuvra_skill_remove_confirmation_message"));
    QPushButton* remove = box->addButton(services_.text("nuvra_skill_remove"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(services_.text("cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, remove, skill] {
        const bool confirmed = box->clickedButton() == remove;
        state_.deletionConfirmationClosed();
        if (confirmed) {
            deleteSkill(skill);
        }
    });
    removal_ = box;
    box->open();
}

void AssistantSidecarContentView::deleteSkill(const StoredNuvraSkill& skill) {
    try {
        skillStore_.remove(skill.id);
        deletionError_.reset();
        state_.skillDeletionFinished(std::nullopt);
    } catch (const NuvraSkillStoreError& error) {
        deletionError_ = error;
        state_.skillDeletionFinished(error.localizedDescription(*services_.defaults));
    }
    renderControls();
}

QWidget* AssistantSidecarContentView::makeRunConversation(const ReusablePromptRun& run) {
    auto* row = new QWidget(column_);
    row->setObjectName(QStringLiteral("AssistantRunConversationView"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    QString question = run.prompt;
    AssistantSkillColor tint = AssistantSkillColor::Accent;
    if (run.kind == NuvraRunKind::ReusablePrompt) {
        const QList<ReusablePrompt> prompts =
            AssistantSidecarInputs::historyPrompts(*services_.defaults, skillStore_);
        const AssistantSkillIdentity::Identity identity = AssistantSkillIdentity::identity(run, prompts);
        question = identity.title;
        tint = identity.color;
    }
    layout->addWidget(new AssistantChatBubble(AssistantChatRole::user, "assistant_you_title", question,
                                              AssistantSkillColor::Accent, services_, {}, row));
    layout->addWidget(new AssistantChatBubble(AssistantChatRole::assistant, "nuvra_working_title", run.result,
                                              tint, services_, actions_.openEvidenceLink, row));
    return row;
}

QWidget* AssistantSidecarContentView::makeRow(const AssistantHistoryEntry& entry) {
    QWidget* made = std::visit(
        Overloaded{
            [&](const ReusablePromptRun& run) -> QWidget* { return makeRunConversation(run); },
            [&](const PendingNuvraRequest& request) -> QWidget* {
                const QUuid id = request.id;
                auto* view = new AssistantActiveRequestView(
                    request,
                    [this, id] {
                        if (actions_.cancel) {
                            actions_.cancel(id);
                        }
                    },
                    {}, services_, column_);
                // The retry hands over the request as the row holds it now.
                QPointer<AssistantActiveRequestView> guard(view);
                connect(view->retryButton(), &QAbstractButton::clicked, this, [this, guard] {
                    AssistantActiveRequestView* const row = guard.data();
                    if (row != nullptr && actions_.retry) {
                        actions_.retry(row->request());
                    }
                });
                return view;
            },
            [&](const APINoteChatTurn& turn) -> QWidget* {
                const bool isUser = turn.role == APINoteChatTurn::Role::user;
                return new AssistantChatBubble(
                    isUser ? AssistantChatRole::user : AssistantChatRole::assistant,
                    isUser ? "assistant_you_title" : "nuvra_working_title", turn.content,
                    AssistantSkillColor::Accent, services_,
                    isUser ? MarkdownLinkRouting::InternalURLHandler() : actions_.openEvidenceLink, column_);
            },
        },
        entry.value());
    // Made at the width it will be shown at, so its first layout measures its texts there, once.
    const QMargins margins = columnLayout_->contentsMargins();
    const int width = scroll_->viewport()->width() - margins.left() - margins.right();
    if (width > 0) {
        made->resize(width, made->height());
    }
    return made;
}

void AssistantSidecarContentView::renderHistory() {
    const AssistantPanelInputs& inputs = state_.inputs();
    const QList<AssistantHistoryEntry> entries =
        AssistantHistoryEntry::ordered(inputs.runs, inputs.chat, inputs.activeRequests);
    const std::optional<PendingAssistantQuestion> pending =
        state_.visiblePendingQuestion(services_.text("assistant_question_title"));

    std::map<QString, AssistantHistoryEntry> shown;
    QHash<QString, QWidget*> rows;
    QHash<QString, QWidget*> placeholders;
    std::optional<int> estimate;
    int rowsMade = 0;
    // A widget made now may sit at the address of one deleted now: then the order alone looks
    // unchanged, yet the new widget is in no layout.
    bool made = false;
    const int rowsAtOnce = entries.size() <= kShortHistoryRows ? kShortHistoryRows : kFirstRowsOfALongHistory;
    // Newest first: the history opens at its end, so the rows made at once are the ones in view.
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        const QString key = entry->id();
        QWidget* row = rows_.take(key);
        QWidget* placeholder = placeholders_.take(key);
        const auto previous = shownEntries_.find(key);
        const bool unchanged =
            row != nullptr && previous != shownEntries_.end() && previous->second == *entry;
        const auto* request = std::get_if<PendingNuvraRequest>(&entry->value());
        if (row == nullptr && request == nullptr && (placeholder != nullptr || rowsMade >= rowsAtOnce)) {
            // Made in a later turn, from the entry as it is then.
            if (placeholder == nullptr) {
                // Measured once, and only when a row has to wait: never on a streamed delta.
                if (!estimate) {
                    estimate = estimatedRowHeight(rows);
                }
                placeholder = makePlaceholder(*estimate);
                made = true;
            }
            placeholders.insert(key, placeholder);
            shown.emplace(key, *entry);
            continue;
        }
        delete placeholder;
        if (!unchanged) {
            // A live request keeps its card while it streams; other changed rows are made again.
            auto* live = qobject_cast<AssistantActiveRequestView*>(row);
            if (live != nullptr && request != nullptr) {
                live->setRequest(*request);
            } else {
                delete row;
                row = makeRow(*entry);
                ++rowsMade;
                made = true;
            }
        }
        rows.insert(key, row);
        shown.emplace(key, *entry);
    }
    qDeleteAll(rows_);
    qDeleteAll(placeholders_);
    rows_ = rows;
    placeholders_ = placeholders;
    shownEntries_ = std::move(shown);
    if (!placeholders_.isEmpty()) {
        rowBuilder_->start();
    }

    const bool showsEmpty = entries.isEmpty() && !pending;
    const bool available = state_.actionsAvailable();
    if (empty_ != nullptr && (!showsEmpty || emptyAsks_ != available)) {
        delete empty_;
        empty_ = nullptr;
    }
    if (showsEmpty && empty_ == nullptr) {
        std::function<void(const QString&)> ask;
        if (available) {
            ask = [this](const QString& example) {
                if (actions_.submitQuestion) {
                    actions_.submitQuestion(example);
                }
            };
        }
        emptyAsks_ = available;
        empty_ = new AssistantEmptyHistoryView(std::move(ask), services_, column_);
        made = true;
    }
    const QString pendingText = pending ? pending->question : QString();
    if (pendingBubble_ != nullptr && (!pending || pendingShown_ != pendingText)) {
        delete pendingBubble_;
        pendingBubble_ = nullptr;
    }
    if (pending && pendingBubble_ == nullptr) {
        pendingBubble_ =
            new AssistantChatBubble(AssistantChatRole::user, "assistant_you_title", pending->question,
                                    AssistantSkillColor::Accent, services_, {}, column_);
        pendingBubble_->setObjectName(QStringLiteral("AssistantPendingQuestion"));
        pendingShown_ = pendingText;
        made = true;
    }

    // Lay out in display order after the notice. A streamed delta leaves the order as it is.
    QList<const QWidget*> order;
    order.reserve(entries.size() + 2);
    for (const AssistantHistoryEntry& entry : entries) {
        order.append(historyWidget(entry.id()));
    }
    order.append(pendingBubble_);
    order.append(empty_);
    if (!made && order == laidOut_) {
        return;
    }
    laidOut_ = order;
    // Rows already in the column keep what their layout items remember of their sizes.
    QList<QWidget*> widgets;
    widgets.reserve(order.size() + 1);
    widgets.append(notice_);
    for (const AssistantHistoryEntry& entry : entries) {
        widgets.append(historyWidget(entry.id()));
    }
    widgets.append(pendingBubble_);
    widgets.append(empty_);
    columnLayout_->setWidgets(widgets);
}

QWidget* AssistantSidecarContentView::historyWidget(const QString& key) const {
    QWidget* row = rows_.value(key);
    return row != nullptr ? row : placeholders_.value(key);
}

QWidget* AssistantSidecarContentView::makePlaceholder(int height) {
    auto* placeholder = new QWidget(column_);
    placeholder->setObjectName(QStringLiteral("AssistantHistoryPlaceholder"));
    placeholder->setFocusPolicy(Qt::NoFocus);
    placeholder->setFixedHeight(height);
    return placeholder;
}

int AssistantSidecarContentView::estimatedRowHeight(const QHash<QString, QWidget*>& rows) const {
    // The rows made so far at the width they are shown at; the scroll range is about right from the
    // start and corrected as each row is made.
    constexpr int kFallbackHeight = 180;
    constexpr int kNarrowestMeasured = 120;
    const int width = scroll_->viewport()->width() - columnLayout_->contentsMargins().left() -
                      columnLayout_->contentsMargins().right();
    if (rows.isEmpty() || width < kNarrowestMeasured) {
        return kFallbackHeight;
    }
    qint64 total = 0;
    for (const QWidget* row : rows) {
        total += row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    }
    return static_cast<int>(total / rows.size());
}

QStringList AssistantSidecarContentView::nearestWaitingRows() const {
    const QScrollBar* bar = scroll_->verticalScrollBar();
    const int top = bar->value();
    const int bottom = top + scroll_->viewport()->height();
    QList<std::pair<int, QString>> byDistance;
    byDistance.reserve(placeholders_.size());
    for (auto placeholder = placeholders_.cbegin(); placeholder != placeholders_.cend(); ++placeholder) {
        const QRect area = placeholder.value()->geometry();
        const int distance = area.bottom() < top ? top - area.bottom() : std::max(0, area.top() - bottom);
        byDistance.append({distance, placeholder.key()});
    }
    const qsizetype count = std::min<qsizetype>(kNearestRows, byDistance.size());
    std::partial_sort(byDistance.begin(), byDistance.begin() + count, byDistance.end());
    QStringList keys;
    keys.reserve(count);
    for (qsizetype index = 0; index < count; ++index) {
        keys.append(byDistance[index].second);
    }
    return keys;
}

void AssistantSidecarContentView::buildWaitingRows() {
    if (placeholders_.isEmpty()) {
        if (keyboardOrderStale_) {
            keyboardOrderStale_ = false;
            restoreKeyboardOrder();
        }
        return;
    }
    const QStringList keys = nearestWaitingRows();
    // A reader away from the end keeps seeing the same text while rows around it take their height:
    // the first entry in view keeps its top where it is (a row made in its place takes it over).
    QScrollBar* bar = scroll_->verticalScrollBar();
    const bool pinned = bar->maximum() - bar->value() <= kPinnedTolerance;
    qsizetype anchor = -1;
    int anchorOffset = 0;
    if (!pinned) {
        // The first entry that starts in view; one taller than the view when none does.
        for (qsizetype index = 0; index < laidOut_.size(); ++index) {
            const QWidget* widget = laidOut_[index];
            if (widget == nullptr || widget->geometry().bottom() < bar->value()) {
                continue;
            }
            if (anchor < 0 || widget->y() >= bar->value()) {
                anchor = index;
            }
            if (widget->y() >= bar->value()) {
                break;
            }
        }
        if (anchor >= 0) {
            anchorOffset = laidOut_[anchor]->y() - bar->value();
        }
    }
    // Showing a row lays out the whole history at once; the batch is laid out once, after its last row.
    columnLayout_->setEnabled(false);
    QElapsedTimer spent;
    spent.start();
    constexpr qint64 kBudgetNs = kRowBuildingMsPerTurn * 1000 * 1000;
    qint64 slowestRowNs = 0;
    for (const QString& key : keys) {
        // At least one row a turn; another only while one as slow as the slowest so far still fits,
        // so the turn ends near the budget instead of a whole row past it.
        const qint64 startNs = spent.nsecsElapsed();
        if (slowestRowNs > 0 && startNs + slowestRowNs > kBudgetNs) {
            break;
        }
        QWidget* placeholder = placeholders_.take(key);
        QWidget* row = makeRow(shownEntries_.at(key));
        columnLayout_->putInPlaceOf(placeholder, row);
        laidOut_.replace(laidOut_.indexOf(placeholder), row);
        delete placeholder;
        row->show();
        rows_.insert(key, row);
        slowestRowNs = std::max(slowestRowNs, spent.nsecsElapsed() - startNs);
    }
    columnLayout_->setEnabled(true);
    columnLayout_->invalidate();
    if (anchor >= 0) {
        // Lay out now, so the position is taken from the new heights.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        revealing_ = true;
        bar->setValue(laidOut_[anchor]->y() - anchorOffset);
        revealing_ = false;
    }
    // The keyboard's path is put in order in a turn of its own once the last row is made: it walks
    // every control of every row.
    keyboardOrderStale_ = true;
    rowBuilder_->start();
}

void AssistantSidecarContentView::restoreKeyboardOrder() {
    // Rows made out of order joined the keyboard's path where they were made; it follows the
    // history again, from its first row down.
    QWidget* previous = nullptr;
    for (const QWidget* row : std::as_const(laidOut_)) {
        if (row == nullptr) {
            continue;
        }
        for (QWidget* control : row->findChildren<QWidget*>()) {
            if ((control->focusPolicy() & Qt::TabFocus) == 0) {
                continue;
            }
            if (previous != nullptr) {
                QWidget::setTabOrder(previous, control);
            }
            previous = control;
        }
    }
}

} // namespace corvel
