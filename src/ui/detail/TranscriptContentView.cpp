/*
 * Shows a transcript either as a table of speaker turns or, when there are no turns, as plain text
 * with an error line, and floats a button over it for returning to the live end. Inputs and scroll
 * reports change following_ and token_, then refresh() passes the whole state to the page on show.
 * following_ says whether the view keeps to the live end; token_ grows when following is started
 * from here. Speaker numbers come from a memo that can be shared between views.
 */
#include "ui/detail/TranscriptContentView.h"

#include "ui/design/CorvelScrollEdgeFades.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/detail/FollowLiveTranscriptButton.h"
#include "ui/detail/SpeakerTranscriptTable.h"
#include "ui/shared/MeetingNoteTextView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr int kReadingColumn = 720;
constexpr int kReadingPadding = 14;
constexpr int kErrorTop = 8;

} // namespace

// Without a shared memo the view makes its own, so speakerOrder_ is not null afterwards.
// plainPage_ has to be initialised before the text view and error label that take it as parent.
// The follow button is a child of this view, not of a page, so it can float over both.
TranscriptContentView::TranscriptContentView(const Inputs& inputs, const UserDefaults& defaults,
                                             const DesktopReduceMotion* motion, QWidget* parent,
                                             std::shared_ptr<SpeakerOrderMemo> speakerOrder)
    : QWidget(parent)
    , inputs_(inputs)
    , speakerOrder_(speakerOrder ? std::move(speakerOrder) : std::make_shared<SpeakerOrderMemo>())
    , stack_(new QStackedWidget(this))
    , table_(new SpeakerTranscriptTable(defaults, motion))
    , plainPage_(new QWidget)
    , textView_(new MeetingNoteTextView({}, plainPage_))
    , errorLabel_(new QLabel(plainPage_))
    , followButton_(new FollowLiveTranscriptButton(defaults, motion, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    stack_->addWidget(table_);
    stack_->addWidget(plainPage_);

    auto* plain = new QVBoxLayout(plainPage_);
    plain->setContentsMargins(0, 0, 0, 0);
    plain->setSpacing(kPlainSpacing);
    plain->addWidget(textView_, 1);
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    errorLabel_->setFont(textRoleFont(CorvelTextRole::footnote));
    errorLabel_->setContentsMargins(kReadingPadding, kErrorTop, kReadingPadding, 0);
    // Contents margins count towards the width, so 720 + 2 * 14 = 748 leaves a text column of 720.
    errorLabel_->setMaximumWidth(kReadingColumn + 2 * kReadingPadding);
    errorLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ThemeColorBinding::bind(errorLabel_, {{QPalette::WindowText, CorvelTheme::Role::textMuted}});
    plain->addWidget(errorLabel_, 0, Qt::AlignLeft);

    corvelScrollEdgeFades(table_, CorvelTheme::Role::canvas);
    corvelScrollEdgeFades(textView_, CorvelTheme::Role::canvas);
    connect(table_, &SpeakerTranscriptTable::pinnedToBottomChanged, this, &TranscriptContentView::onPinned);
    connect(textView_, &MeetingNoteTextView::pinnedToBottomChanged, this, &TranscriptContentView::onPinned);
    connect(followButton_, &QAbstractButton::clicked, this, &TranscriptContentView::backToLive);
    // After the transcript it floats over, not before it.
    setTabOrder(table_, followButton_);
    appear();
}

TranscriptContentView::~TranscriptContentView() = default;

bool TranscriptContentView::showsSpeakerTable() const {
    return !inputs_.speakerTurns.isEmpty();
}

// Numbers speakers from 0 by first appearance: turns by A, B, A, C give A 0, B 1, C 2.
QHash<QString, int> TranscriptContentView::speakerOrder(const QList<SpeakerTurn>& turns) {
    QHash<QString, int> order;
    for (const SpeakerTurn& turn : turns) {
        if (!order.contains(turn.speaker)) {
            order.insert(turn.speaker, static_cast<int>(order.size()));
        }
    }
    return order;
}

// Returns the same numbering as speakerOrder() but reuses earlier work. The reference points into
// the memo, and a later call can change what it holds.
const QHash<QString, int>& TranscriptContentView::SpeakerOrderMemo::orderOf(const QList<SpeakerTurn>& turns) {
    // Same buffer and size means the same turns. Keeping a copy in orderedTurns_ makes this sound:
    // it holds the shared buffer alive, and a caller that edits its own list detaches to a new
    // one.
    if (turns.constData() == orderedTurns_.constData() && turns.size() == orderedTurns_.size()) {
        return order_;
    }
    // A live transcript mostly grows: number only the new turns when the earlier speakers stand.
    bool extends = turns.size() >= orderedTurns_.size();
    // Only speakers are compared, so edited text keeps the numbering. A shorter list or a changed
    // earlier speaker starts again from 0.
    for (qsizetype index = 0; extends && index < orderedTurns_.size(); ++index) {
        extends = turns.at(index).speaker == orderedTurns_.at(index).speaker;
    }
    if (!extends) {
        order_.clear();
        orderedTurns_.clear();
    }
    // After A, B a list A, B, A, C starts at index 2: A is known and C gets 2.
    for (qsizetype index = orderedTurns_.size(); index < turns.size(); ++index) {
        const QString& speaker = turns.at(index).speaker;
        if (!order_.contains(speaker)) {
            order_.insert(speaker, static_cast<int>(order_.size()));
        }
    }
    orderedTurns_ = turns;
    return order_;
}

// Changing page counts as a fresh appearance and resets following. Otherwise following_ changes
// only when live mode is switched, so new turns do not drag back a reader who has scrolled away.
void TranscriptContentView::setInputs(const Inputs& inputs) {
    const bool wasTable = showsSpeakerTable();
    const bool wasLive = inputs_.autoScrollToBottom;
    inputs_ = inputs;
    if (showsSpeakerTable() != wasTable) {
        appear();
        return;
    }
    if (inputs_.autoScrollToBottom != wasLive) {
        following_ = inputs_.autoScrollToBottom;
        if (following_) {
            ++token_;
        }
    }
    refresh();
}

void TranscriptContentView::appear() {
    following_ = inputs_.autoScrollToBottom;
    if (following_) {
        ++token_;
    }
    refresh();
}

// Reports from both pages arrive here. Ignoring an unchanged state stops refresh() from being run
// again by a report it caused itself. token_ stays as it is, since the reader did the scrolling.
void TranscriptContentView::onPinned(bool following) {
    if (following == following_) {
        return;
    }
    following_ = following;
    refresh();
}

// following_ is set before refresh(), so a report of reaching the end that arrives meanwhile
// changes nothing. The new token marks this as a fresh request to scroll.
void TranscriptContentView::backToLive() {
    following_ = true;
    ++token_;
    refresh();
}

// Updates the current page alone; the other keeps its old content until a switch brings it here
// through appear().
void TranscriptContentView::refresh() {
    if (showsSpeakerTable()) {
        stack_->setCurrentWidget(table_);
        SpeakerTranscriptTableConfiguration configuration;
        configuration.speakerTurns = inputs_.speakerTurns;
        configuration.speakerIndices = speakerOrder_->orderOf(inputs_.speakerTurns);
        configuration.errorNote = inputs_.errorNote;
        configuration.activeTurnIndex = inputs_.activeTurnIndex;
        configuration.searchResult = inputs_.searchResult;
        configuration.selectedSearchMatch = inputs_.selectedSearchMatch;
        configuration.evidenceTarget = inputs_.evidenceTarget;
        configuration.autoScrollToBottom = inputs_.autoScrollToBottom;
        configuration.followsLiveTranscript = following_;
        configuration.scrollToBottomToken = token_;
        configuration.onSeekToTime = inputs_.onSeekToTime;
        table_->setConfiguration(std::move(configuration));
    } else {
        stack_->setCurrentWidget(plainPage_);
        MeetingNoteTextView::Inputs text;
        text.markdown = inputs_.transcript;
        // The plain text is searched as a single segment under this fixed id; without an entry the
        // match list is empty.
        text.searchMatches =
            inputs_.searchResult.matchesBySegmentID.value(QStringLiteral("plain-transcript"));
        if (inputs_.selectedSearchMatch) {
            text.selectedSearchMatchID = inputs_.selectedSearchMatch->id();
        }
        text.autoScrollToBottom = inputs_.autoScrollToBottom;
        text.followsLiveTranscript = following_;
        text.scrollToBottomToken = token_;
        textView_->setInputs(text);
        const bool hasError = inputs_.errorNote && !inputs_.errorNote->isEmpty();
        errorLabel_->setText(hasError ? *inputs_.errorNote : QString());
        errorLabel_->setVisible(hasError);
    }
    // Offered only in live mode after the reader has left the end.
    followButton_->setShown(inputs_.autoScrollToBottom && !following_);
    placeButton();
}

// The button is in no layout, so it has to be placed by hand after each refresh and each resize,
// and raised above the page stack.
void TranscriptContentView::placeButton() {
    const QSize size = followButton_->sizeHint();
    // The capsule sits 16 in from the corner; its shadow margin reaches past that.
    const QPoint corner(width() - kButtonMargin + FollowLiveTranscriptButton::kShadowMargin,
                        height() - kButtonMargin + FollowLiveTranscriptButton::kShadowMargin +
                            FollowLiveTranscriptButton::kShadowOffset);
    followButton_->setGeometry(QRect(corner - QPoint(size.width(), size.height()), size));
    followButton_->raise();
}

void TranscriptContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButton();
}

} // namespace corvel
