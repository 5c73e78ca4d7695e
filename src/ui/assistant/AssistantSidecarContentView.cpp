#include "ui/assistant/AssistantSidecarContentView.h"

#include "assistant/SummaryMarkdownFormatter.h"
#include "foundation/LocalizationSupport.h"
#include "ui/assistant/AssistantPhasePresentation.h"
#include "ui/assistant/AssistantSkillIdentity.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/RichMarkdownContentView.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvel {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

QLabel* plainLabel(const QString& content, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

AssistantSidecarContentView::AssistantSidecarContentView(const UserDefaults& defaults, Actions actions,
                                                         ExternalURLOpener* opener, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , actions_(std::move(actions))
    , opener_(opener) {
    setObjectName(QStringLiteral("AssistantSidecarContentView"));
    setAutoFillBackground(true);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildHeader(root);
    buildHistory(root);
    buildComposer(root);
    state_.setInputs({});
    renderHistory();
    renderControls();
}

QString AssistantSidecarContentView::text(const char* key) const {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
}

void AssistantSidecarContentView::buildHeader(QVBoxLayout* root) {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("AssistantSidecarHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 12, 8);
    auto* title =
        plainLabel(text("assistant_sidecar_title"), CorvelTypography::text(13, QFont::DemiBold), header);
    title->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(title, 1);
    if (actions_.collapse) {
        auto* close = new QToolButton(header);
        close->setObjectName(QStringLiteral("AssistantSidecarCloseButton"));
        close->setText(QStringLiteral("›"));
        close->setAutoRaise(true);
        close->setFixedSize(24, 24);
        close->setToolTip(text("nuvra_close_panel"));
        close->setAccessibleName(text("nuvra_close_panel"));
        connect(close, &QToolButton::clicked, this, [this] { actions_.collapse(); });
        row->addWidget(close);
    }
    root->addWidget(header);
    notice_ = plainLabel(QString(), CorvelTypography::text(11, QFont::Normal), this);
    notice_->setObjectName(QStringLiteral("AssistantInlineNotice"));
    notice_->setContentsMargins(16, 0, 16, 6);
    root->addWidget(notice_);
}

void AssistantSidecarContentView::buildHistory(QVBoxLayout* root) {
    auto* layer = new QWidget(this);
    auto* grid = new QGridLayout(layer);
    grid->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(layer);
    scroll_->setObjectName(QStringLiteral("AssistantHistoryView"));
    scroll_->setAccessibleName(text("nuvra_history"));
    // Focus goes to the rows' controls; the area itself is only their frame.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_ = new QWidget(scroll_);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(16, 12, 16, 12);
    columnLayout_->setSpacing(14);
    columnLayout_->addStretch(1);
    scroll_->setWidget(column_);
    grid->addWidget(scroll_, 0, 0);
    jump_ = new CorvelButton(text("nuvra_new_activity"), CorvelButtonVariant::primary, layer);
    jump_->setObjectName(QStringLiteral("AssistantJumpToLatestButton"));
    jump_->setCompact(true);
    jump_->setAccessibleName(text("nuvra_new_activity"));
    jump_->hide();
    connect(jump_, &CorvelButton::clicked, this, &AssistantSidecarContentView::revealLatest);
    grid->addWidget(jump_, 0, 0, Qt::AlignBottom | Qt::AlignRight);
    root->addWidget(layer, 1);
    // The observer measures when the reader scrolls and when the visible area changes size; a growing
    // history alone reports nothing, so streaming never flips the pinned state by itself.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &AssistantSidecarContentView::measurePinned);
    scroll_->viewport()->installEventFilter(this);
}

void AssistantSidecarContentView::buildComposer(QVBoxLayout* root) {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("AssistantInputBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 8, 12, 12);
    composer_ = new QTextEdit(bar);
    composer_->setObjectName(QStringLiteral("AssistantComposerTextView"));
    composer_->setAcceptRichText(false);
    composer_->setFrameShape(QFrame::NoFrame);
    composer_->setFont(CorvelTypography::text(13, QFont::Normal));
    composer_->setPlaceholderText(text("assistant_chat_placeholder"));
    composer_->setAccessibleName(text("assistant_chat_placeholder"));
    composer_->setTabChangesFocus(true);
    composer_->setFixedHeight(44);
    composer_->installEventFilter(this);
    connect(composer_, &QTextEdit::textChanged, this, [this] {
        if (updatingDraft_) {
            return;
        }
        const QString draft = composer_->toPlainText();
        if (actions_.draftChanged) {
            actions_.draftChanged(draft);
        }
        AssistantPanelInputs inputs = state_.inputs();
        inputs.draft = draft;
        state_.setInputs(inputs);
        renderControls();
    });
    layout->addWidget(composer_, 1);
    send_ = new QToolButton(bar);
    send_->setObjectName(QStringLiteral("AssistantSendButton"));
    send_->setText(QStringLiteral("↑"));
    send_->setFixedSize(28, 28);
    send_->setToolTip(text("assistant_send"));
    send_->setAccessibleName(text("assistant_send"));
    connect(send_, &QToolButton::clicked, this, &AssistantSidecarContentView::submit);
    layout->addWidget(send_, 0, Qt::AlignBottom);
    root->addWidget(bar);
}

bool AssistantSidecarContentView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == composer_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (isReturn && !(key->modifiers() & Qt::ShiftModifier)) {
            submit();
            return true;
        }
    }
    if (scroll_ != nullptr && watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        QTimer::singleShot(0, this, &AssistantSidecarContentView::measurePinned);
    }
    return QWidget::eventFilter(watched, event);
}

void AssistantSidecarContentView::measurePinned() {
    const QScrollBar* bar = scroll_->verticalScrollBar();
    const bool pinned = bar->maximum() - bar->value() <= kPinnedTolerance;
    if (pinned == state_.followState().isFollowingLatest &&
        (!pinned || !state_.followState().hasNewActivity)) {
        return;
    }
    state_.pinnedToBottomChanged(pinned);
    jump_->setVisible(state_.followState().hasNewActivity);
}

void AssistantSidecarContentView::submit() {
    if (!state_.canSubmitQuestion()) {
        return;
    }
    const QString question = composer_->toPlainText().trimmed();
    composer_->clear();
    state_.questionSubmitted(question, QDateTime::currentDateTimeUtc());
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
    const bool reveal = state_.setInputs(inputs);
    if (composer_->toPlainText() != inputs.draft) {
        updatingDraft_ = true;
        composer_->setPlainText(inputs.draft);
        updatingDraft_ = false;
    }
    renderHistory();
    renderControls();
    if (reveal) {
        revealLatest();
    }
    jump_->setVisible(state_.followState().hasNewActivity);
}

bool AssistantSidecarContentView::isJumpButtonShown() const {
    return !jump_->isHidden();
}

void AssistantSidecarContentView::revealLatest() {
    state_.revealedLatest();
    jump_->hide();
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = scroll_->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

void AssistantSidecarContentView::renderControls() {
    const AssistantPanelInputs& inputs = state_.inputs();
    const bool showNotice = inputs.errorMessage.has_value() && inputs.activeRequests.isEmpty();
    notice_->setText(showNotice ? *inputs.errorMessage : QString());
    notice_->setVisible(showNotice);
    QPalette noticePalette = notice_->palette();
    noticePalette.setColor(QPalette::WindowText, CorvelTheme::color(CorvelTheme::Role::error, palette()));
    notice_->setPalette(noticePalette);
    composer_->setReadOnly(!state_.actionsAvailable());
    send_->setEnabled(state_.canSubmitQuestion());
}

QWidget* AssistantSidecarContentView::makeBubble(const QString& title, const QString& message, bool isUser) {
    auto* bubble = new QWidget(column_);
    bubble->setObjectName(QStringLiteral("AssistantChatBubble"));
    auto* layout = new QVBoxLayout(bubble);
    layout->setContentsMargins(isUser ? 24 : 0, 0, isUser ? 0 : 24, 0);
    layout->setSpacing(4);
    layout->addWidget(plainLabel(title, CorvelTypography::text(11, QFont::Medium), bubble));
    layout->addWidget(plainLabel(message, CorvelTypography::text(13, QFont::Normal), bubble));
    return bubble;
}

QWidget* AssistantSidecarContentView::makeAnswer(const QString& title, const QString& markdown) {
    auto* answer = new QWidget(column_);
    auto* layout = new QVBoxLayout(answer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(plainLabel(title, CorvelTypography::text(11, QFont::Medium), answer));
    auto* body = new RichMarkdownContentView(RichMarkdownPresentationStyle::assistant, opener_, answer);
    body->setBlocks(SummaryMarkdownFormatter::parseBlocks(markdown));
    if (actions_.openEvidenceLink) {
        body->setInternalURLHandler(actions_.openEvidenceLink);
    }
    layout->addWidget(body);
    return answer;
}

QWidget* AssistantSidecarContentView::makeRow(const AssistantHistoryEntry& entry) {
    auto* row = new QWidget(column_);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    std::visit(Overloaded{
                   [&](const ReusablePromptRun& run) {
                       row->setObjectName(QStringLiteral("AssistantRunConversationView"));
                       const AssistantSkillIdentity::Identity identity =
                           AssistantSkillIdentity::identity(run, {});
                       layout->addWidget(makeBubble(text("assistant_you_title"), identity.title, true));
                       layout->addWidget(makeAnswer(text("nuvra_working_title"), run.result));
                   },
                   [&](const PendingNuvraRequest& request) {
                       row->setObjectName(QStringLiteral("AssistantActiveRequestView"));
                       layout->addWidget(makeBubble(text("assistant_you_title"),
                                                    request.isQuestion ? request.prompt : request.promptTitle,
                                                    true));
                       layout->addWidget(makeAnswer(text("nuvra_working_title"), request.partialResponse));
                       const AssistantPhasePresentation phase(request.phase, AppLanguage::current(defaults_));
                       auto* controls = new QHBoxLayout;
                       auto* status = plainLabel(phase.title, CorvelTypography::text(11, QFont::Normal), row);
                       status->setAccessibleName(phase.title);
                       controls->addWidget(status, 1);
                       const QUuid id = request.id;
                       if (AssistantPhasePresentation::isInProgress(request.phase)) {
                           auto* cancel = new QToolButton(row);
                           cancel->setText(text("cancel"));
                           cancel->setAccessibleName(text("cancel"));
                           connect(cancel, &QToolButton::clicked, this, [this, id] {
                               if (actions_.cancel) {
                                   actions_.cancel(id);
                               }
                           });
                           controls->addWidget(cancel);
                       } else if (std::holds_alternative<PendingNuvraPhase::Failed>(request.phase.value())) {
                           auto* retry = new QToolButton(row);
                           retry->setText(text("retry"));
                           retry->setAccessibleName(text("retry"));
                           connect(retry, &QToolButton::clicked, this, [this, request] {
                               if (actions_.retry) {
                                   actions_.retry(request);
                               }
                           });
                           controls->addWidget(retry);
                       }
                       layout->addLayout(controls);
                   },
                   [&](const APINoteChatTurn& turn) {
                       const bool isUser = turn.role == APINoteChatTurn::Role::user;
                       row->setObjectName(QStringLiteral("AssistantChatBubble"));
                       if (isUser) {
                           layout->addWidget(makeBubble(text("assistant_you_title"), turn.content, true));
                       } else {
                           layout->addWidget(makeAnswer(text("nuvra_working_title"), turn.content));
                       }
                   },
               },
               entry.value());
    return row;
}

void AssistantSidecarContentView::renderHistory() {
    const AssistantPanelInputs& inputs = state_.inputs();
    const QList<AssistantHistoryEntry> entries =
        AssistantHistoryEntry::ordered(inputs.runs, inputs.chat, inputs.activeRequests);
    const std::optional<PendingAssistantQuestion> pending =
        state_.visiblePendingQuestion(text("assistant_question_title"));

    std::map<QString, AssistantHistoryEntry> shown;
    QHash<QString, QWidget*> rows;
    for (const AssistantHistoryEntry& entry : entries) {
        const QString key = entry.id();
        QWidget* row = rows_.take(key);
        const auto previous = shownEntries_.find(key);
        // A row whose record is unchanged keeps its widget; only changed rows are made again.
        if (row == nullptr || previous == shownEntries_.end() || !(previous->second == entry)) {
            delete row;
            row = makeRow(entry);
        }
        rows.insert(key, row);
        shown.emplace(key, entry);
    }
    qDeleteAll(rows_);
    rows_ = rows;
    shownEntries_ = std::move(shown);
    delete pendingBubble_;
    pendingBubble_ = nullptr;
    delete empty_;
    empty_ = nullptr;

    // Lay out in display order above the closing stretch.
    while (columnLayout_->count() > 1) {
        // Only the layout item goes; the row widget is kept or deleted above.
        delete columnLayout_->takeAt(0);
    }
    int index = 0;
    for (const AssistantHistoryEntry& entry : entries) {
        columnLayout_->insertWidget(index++, rows_.value(entry.id()));
    }
    if (pending) {
        pendingBubble_ = makeBubble(text("assistant_you_title"), pending->question, true);
        pendingBubble_->setObjectName(QStringLiteral("AssistantPendingQuestion"));
        columnLayout_->insertWidget(index++, pendingBubble_);
    }
    if (entries.isEmpty() && !pending) {
        empty_ = plainLabel(text("nuvra_empty_history"), CorvelTypography::text(13, QFont::Normal), column_);
        empty_->setObjectName(QStringLiteral("AssistantEmptyHistoryView"));
        columnLayout_->insertWidget(index++, empty_);
    }
}

} // namespace corvel
