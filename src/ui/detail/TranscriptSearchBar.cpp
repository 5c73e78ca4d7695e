/*
 * Runs the search over a transcript and keeps one TranscriptSearchState in step with the widgets.
 * Typing, clearing and replacing the text meet in runTextChange, which searches at once and
 * selects the first match; changed content goes through startRefresh and refreshAfterQuiet, which
 * wait before searching again. Both paths, and stepping between matches, end in publish, which
 * updates the widgets through sync and then emits the state. lastSeenText_ holds the text already
 * handled, so setting the field from code does not start a second search. Delayed work is
 * cancelled when the bar is hidden or destroyed.
 */
#include "ui/detail/TranscriptSearchBar.h"

#include "foundation/AppTelemetry.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "notes/TranscriptSearchIndex.h"
#include "ui/design/CorvelSymbolButton.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/ThemeColorBinding.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace corvel {

namespace {

constexpr int kStatusMinimumWidth = 96;
constexpr int kFieldMinimumWidth = 180;
constexpr int kFieldMaximumWidth = 340;
constexpr qreal kFieldRadius = 8;

// The rounded field behind the search text: surface fill, a 1-point border in the focus colour while
// the text field inside has focus.
class SearchFieldFrame final : public QWidget {
public:
    explicit SearchFieldFrame(QWidget* parent)
        : QWidget(parent) {}

    // Called from the bar's event filter, since the focus belongs to the line edit inside and not
    // to this frame. It repaints only on a real change.
    void setFocused(bool focused) {
        if (focused_ != focused) {
            focused_ = focused;
            update();
        }
    }
    bool isFieldFocused() const { return focused_; }

    // The width is fixed at 260, which already lies within 180 to 340, so the clamp matters only
    // if one of these numbers changes. The height follows the layout inside the frame.
    QSize sizeHint() const override {
        const QSize inner = QWidget::sizeHint();
        return {std::clamp(260, kFieldMinimumWidth, kFieldMaximumWidth), inner.height()};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the centre of the 1-wide pen inside the widget; on the bare
        // rectangle the outer half of the border would be clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kFieldRadius, kFieldRadius);
        painter.fillPath(path, CorvelTheme::color(CorvelTheme::Role::surface, palette()));
        painter.setPen(
            QPen(CorvelTheme::color(focused_ ? CorvelTheme::Role::focus : CorvelTheme::Role::inputBorder,
                                    palette()),
                 1));
        painter.drawPath(path);
    }

private:
    bool focused_ = false;
};

CorvelSymbolButton* stepButton(const QString& symbol, const QString& label, QWidget* parent) {
    auto* button = new CorvelSymbolButton(symbol, 12, 16, CorvelTheme::Role::textMuted, parent);
    button->setAccessibleName(label);
    button->setToolTip(label);
    // Tab focus only: a mouse click on the button leaves the focus in the search field, so typing
    // can go on after stepping.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

// The field gets its initial text before textChanged is connected, so building the bar neither
// searches nor emits. The closing sync touches the labels, buttons, field and shortcuts, so it has
// to stay after all of them are created.
TranscriptSearchBar::TranscriptSearchBar(const TranscriptSearchState& state, qint64 contentVersion,
                                         AppTelemetrySearchScope scope, MakeSegments makeSegments,
                                         const AsyncClock& clock, const UserDefaults& defaults,
                                         QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , contentVersion_(contentVersion)
    , scope_(scope)
    , makeSegments_(std::move(makeSegments))
    , clock_(&clock)
    , defaults_(&defaults)
    , lastSeenText_(state.text)
    , status_(new QLabel(this)) {
    const auto text = [&defaults](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
    };
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(textRoleFont(CorvelTextRole::timestamp));
    // While the text is narrower than this, a change such as from one digit to two does not move
    // the buttons beside it.
    status_->setMinimumWidth(kStatusMinimumWidth);
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    previousButton_ =
        stepButton(QStringLiteral("chevron.up"), text("meeting_notes_transcript_search_previous"), this);
    nextButton_ =
        stepButton(QStringLiteral("chevron.down"), text("meeting_notes_transcript_search_next"), this);

    auto* frame = new SearchFieldFrame(this);
    fieldFrame_ = frame;
    frame->setMinimumWidth(kFieldMinimumWidth);
    frame->setMaximumWidth(kFieldMaximumWidth);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* fieldRow = new QHBoxLayout(frame);
    fieldRow->setContentsMargins(8, 6, 8, 6);
    fieldRow->setSpacing(6);
    auto* magnifier =
        new CorvelSymbolView(QStringLiteral("magnifyingglass"), 13, CorvelTheme::Role::textMuted, frame);
    field_ = new QLineEdit(frame);
    field_->setFrame(false);
    field_->setFont(textRoleFont(CorvelTextRole::title));
    const QString placeholder = text("meeting_notes_transcript_search_placeholder");
    field_->setPlaceholderText(placeholder);
    field_->setAccessibleName(placeholder);
    field_->setText(state_.text);
    // The transparent base lets the rounded fill painted by SearchFieldFrame show through the line
    // edit.
    ThemeColorBinding::bind(field_, {{QPalette::Base, Qt::transparent},
                                     {QPalette::Text, CorvelTheme::Role::text},
                                     {QPalette::PlaceholderText, CorvelTheme::Role::textMuted}});
    const QString clearText = text("meeting_notes_transcript_search_clear");
    clearButton_ = new CorvelSymbolButton(QStringLiteral("xmark.circle.fill"), 13, 16,
                                          CorvelTheme::Role::textMuted, frame);
    clearButton_->setAccessibleName(clearText);
    clearButton_->setToolTip(clearText);
    // With click focus the button would take the focus from the field, and the FocusOut branch of
    // eventFilter would run before clearSearch does.
    clearButton_->setFocusPolicy(Qt::TabFocus);
    fieldRow->addWidget(magnifier);
    fieldRow->addWidget(field_, 1);
    fieldRow->addWidget(clearButton_);

    const QString focusText = text("meeting_notes_transcript_search_focus");
    searchButton_ =
        new CorvelSymbolButton(QStringLiteral("magnifyingglass"), 14, 26, CorvelTheme::Role::textMuted, this);
    searchButton_->setAccessibleName(focusText);
    searchButton_->setToolTip(focusText);
    searchButton_->setFocusPolicy(Qt::TabFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(status_);
    row->addWidget(previousButton_);
    row->addWidget(nextButton_);
    row->addWidget(fieldFrame_);
    row->addWidget(searchButton_);
    setTabOrder(previousButton_, nextButton_);
    setTabOrder(nextButton_, field_);
    setTabOrder(field_, clearButton_);

    // Find works from anywhere in the window, while Escape acts only when the focus is within this
    // bar, leaving the key to other widgets otherwise. sync enables just one of the two at a time.
    findShortcut_ = new QShortcut(QKeySequence::Find, this, this, &TranscriptSearchBar::focusSearch);
    findShortcut_->setContext(Qt::WindowShortcut);
    escapeShortcut_ =
        new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &TranscriptSearchBar::clearSearch);
    escapeShortcut_->setContext(Qt::WidgetWithChildrenShortcut);

    connect(field_, &QLineEdit::textChanged, this, &TranscriptSearchBar::onTextChanged);
    connect(field_, &QLineEdit::returnPressed, this, &TranscriptSearchBar::selectNextMatch);
    connect(clearButton_, &QAbstractButton::clicked, this, &TranscriptSearchBar::clearSearch);
    connect(searchButton_, &QAbstractButton::clicked, this, &TranscriptSearchBar::focusSearch);
    connect(previousButton_, &QAbstractButton::clicked, this, &TranscriptSearchBar::selectPreviousMatch);
    connect(nextButton_, &QAbstractButton::clicked, this, &TranscriptSearchBar::selectNextMatch);
    field_->installEventFilter(this);
    sync();
}

// A refresh may still be sleeping on the clock. Cancelling ends its wait, and its QPointer keeps
// the resumed coroutine from touching the destroyed bar.
TranscriptSearchBar::~TranscriptSearchBar() {
    refresh_.cancel();
}

// Emits stateChanged only when the text is new to the bar, because only then does it produce a
// result of its own. A state that differs just in result, selection or openness is taken as given
// and shown by sync.
void TranscriptSearchBar::setState(const TranscriptSearchState& state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    if (field_->text() != state_.text) {
        // Without the blocker, setText would enter onTextChanged, which would run the search
        // before the usage flag below is reset.
        const QSignalBlocker blocker(field_);
        field_->setText(state_.text);
    }
    if (state_.text != lastSeenText_) {
        // Reset before runTextChange, which reads the flag through recordSearchIfNeeded; otherwise
        // the replaced text would count as part of the previous search.
        hasTrackedCurrentSearch_ = false;
        lastSeenText_ = state_.text;
        runTextChange();
        return;
    }
    sync();
}

// A hidden bar only stores the version. showEvent starts a refresh whatever the version, so a
// change that arrived in the meantime is picked up there.
void TranscriptSearchBar::setContentVersion(qint64 version) {
    if (version == contentVersion_) {
        return;
    }
    contentVersion_ = version;
    if (isVisible()) {
        startRefresh();
    }
}

void TranscriptSearchBar::onTextChanged(const QString& text) {
    if (text == lastSeenText_) {
        return;
    }
    lastSeenText_ = text;
    state_.text = text;
    runTextChange();
}

// Searches without delay and replaces both the result and the selection, so the position goes back
// to the first match. With no match the selection is empty. Callers set state_.text and
// lastSeenText_ first.
void TranscriptSearchBar::runTextChange() {
    recordSearchIfNeeded(state_.text);
    // The search below reads the present content, so no earlier content change is left waiting and
    // the one-second limit starts afresh with the next one.
    unsearchedSince_.reset();
    const QList<TranscriptSearchSegment> segments =
        makeSegments_ ? makeSegments_() : QList<TranscriptSearchSegment>{};
    state_.result = TranscriptSearchIndex::result(segments, state_.text);
    state_.selectedMatchID = state_.result.matches.isEmpty()
                                 ? std::nullopt
                                 : std::optional<QString>(state_.result.matches.first().id());
    publish();
}

// One search lasts from the first non-blank text until the text is blank again. Typing "b", "bu",
// "bud" records one event; clearing the field and typing "x" records a second. Only the scope is
// sent, not the text.
void TranscriptSearchBar::recordSearchIfNeeded(const QString& text) {
    if (text.trimmed().isEmpty()) {
        hasTrackedCurrentSearch_ = false;
        return;
    }
    if (hasTrackedCurrentSearch_) {
        return;
    }
    hasTrackedCurrentSearch_ = true;
    AppTelemetry::shared().record(AppTelemetryEvent::meetingSearchUsed,
                                  {{QStringLiteral("scope"), rawValue(scope_)}});
}

// The stored ID is first resolved against the present result, and the result decides which match
// follows, also at either end. If it offers none, the selection becomes empty. The text is not
// searched again.
void TranscriptSearchBar::step(bool forward) {
    const std::optional<TranscriptSearchMatch> current = state_.result.selectedMatch(state_.selectedMatchID);
    const std::optional<QString> currentID = current ? std::optional<QString>(current->id()) : std::nullopt;
    const std::optional<TranscriptSearchMatch> target =
        forward ? state_.result.nextMatch(currentID) : state_.result.previousMatch(currentID);
    state_.selectedMatchID = target ? std::optional<QString>(target->id()) : std::nullopt;
    publish();
}

void TranscriptSearchBar::selectNextMatch() {
    step(true);
}

void TranscriptSearchBar::selectPreviousMatch() {
    step(false);
}

void TranscriptSearchBar::focusSearch() {
    if (showsField()) {
        return;
    }
    // publish shows the frame through sync before the timer below fires; a hidden field could not
    // take the focus.
    state_.isOpen = true;
    publish();
    // Focus moves once the field is laid out, and only if the search is still open by then.
    const QPointer<TranscriptSearchBar> self(this);
    QTimer::singleShot(0, this, [self] {
        if (TranscriptSearchBar* const bar = self.data(); bar != nullptr && bar->state_.isOpen) {
            bar->field_->setFocus(Qt::ShortcutFocusReason);
        }
    });
}

// Publishes once on either path: through runTextChange if a text had been searched, which also
// ends the search for the usage count, or directly if the field was merely open and empty.
void TranscriptSearchBar::clearSearch() {
    state_.text.clear();
    state_.result = TranscriptSearchResult::empty();
    state_.selectedMatchID.reset();
    // Must precede clearFocus, which delivers FocusOut to eventFilter at once. With the text empty
    // and isOpen still true, that handler would publish an extra time.
    state_.isOpen = false;
    if (field_->hasFocus()) {
        field_->clearFocus();
    }
    {
        const QSignalBlocker blocker(field_);
        field_->clear();
    }
    if (!lastSeenText_.isEmpty()) {
        lastSeenText_.clear();
        runTextChange();
        return;
    }
    publish();
}

// Cancelling the previous wait is what merges quick changes into one search. unsearchedSince_
// survives the restart, so repeated changes cannot push the search back without limit.
void TranscriptSearchBar::startRefresh() {
    refresh_.cancel();
    const QPointer<TranscriptSearchBar> self(this);
    refresh_ = TaskHandle<>::start([self](CancellationToken token) -> QCoro::Task<void> {
        if (TranscriptSearchBar* const bar = self.data(); bar != nullptr) {
            co_await bar->refreshAfterQuiet(std::move(token));
        }
    });
}

// Waits for quiet content, then searches the same query again. The wait is a member coroutine that
// may outlive the bar, so after the sleep it uses only its locals until self has been checked.
QCoro::Task<void> TranscriptSearchBar::refreshAfterQuiet(CancellationToken token) {
    if (state_.result.query.isEmpty()) {
        co_return;
    }
    const AsyncClock* const clock = clock_;
    const std::chrono::nanoseconds now = clock->uptime();
    const std::chrono::nanoseconds start = unsearchedSince_.value_or(now);
    unsearchedSince_ = start;
    const double waited = std::chrono::duration<double>(now - start).count();
    // The wait is 0.3 s or whatever is left of the 1 s limit, if that is less. A change 0.2 s
    // after the first unsearched one waits 0.3 s; one at 0.8 s waits 0.2 s. After a bar was hidden
    // for 5 s with a change pending, 1 - 5 is clamped to 0 and the search runs at once.
    const double delay = std::clamp(kRefreshMaxDelaySeconds - waited, 0.0, kRefreshQuietSeconds);
    const QPointer<TranscriptSearchBar> self(this);
    if (delay > 0) {
        try {
            co_await clock->sleep(delay, token);
        } catch (const CancellationError&) {
            // unsearchedSince_ is left set on purpose of the next run, which counts its limit from
            // the same first change.
            co_return;
        }
    }
    TranscriptSearchBar* const bar = self.data();
    // The token is checked again because a delay of 0 skips the sleep, and with it the
    // cancellation error.
    if (bar == nullptr || token.isCancelled()) {
        co_return;
    }
    bar->unsearchedSince_.reset();
    const QList<TranscriptSearchSegment> segments =
        bar->makeSegments_ ? bar->makeSegments_() : QList<TranscriptSearchSegment>{};
    bar->state_.refresh(segments);
    bar->publish();
}

// The widgets are updated before the signal goes out, so a listener that queries the bar sees them
// agree with the emitted state.
void TranscriptSearchBar::publish() {
    sync();
    Q_EMIT stateChanged(state_);
}

// A non-empty text keeps the field visible even when isOpen is false, as with a state handed in
// with a text already set.
bool TranscriptSearchBar::showsField() const {
    return state_.isOpen || !state_.text.isEmpty();
}

// Goes by the query of the last result, not by the text in the field. Ordinal 3 among 12 matches
// fills the placeholders with 3 and 12; without a usable selection the position falls back to 1.
std::optional<QString> TranscriptSearchBar::statusText() const {
    if (state_.result.query.isEmpty()) {
        return std::nullopt;
    }
    if (state_.result.matches.isEmpty()) {
        return LocalizationSupport::localizedString(
            QStringLiteral("meeting_notes_transcript_search_no_matches"), *defaults_);
    }
    const std::optional<TranscriptSearchMatch> selected = state_.result.selectedMatch(state_.selectedMatchID);
    const qsizetype position = selected ? state_.result.ordinal(selected->id()).value_or(1) : qsizetype(1);
    return text::fillPlaceholders(
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes_transcript_search_match_count"),
                                             *defaults_),
        {qint64(position), qint64(state_.result.matches.size())});
}

// Derives what is shown from state_ alone and emits nothing, so it can be called repeatedly. With
// a query but no match the step buttons stay visible, though disabled, and the status takes the
// warning colour.
void TranscriptSearchBar::sync() {
    const bool searching = !state_.result.query.isEmpty();
    const bool hasMatches = !state_.result.matches.isEmpty();
    status_->setVisible(searching);
    previousButton_->setVisible(searching);
    nextButton_->setVisible(searching);
    previousButton_->setEnabled(hasMatches);
    nextButton_->setEnabled(hasMatches);
    if (const std::optional<QString> status = statusText()) {
        status_->setText(*status);
        ThemeColorBinding::bind(status_, {{QPalette::WindowText, hasMatches ? CorvelTheme::Role::textMuted
                                                                            : CorvelTheme::Role::warning}});
    }
    const bool field = showsField();
    fieldFrame_->setVisible(field);
    searchButton_->setVisible(!field);
    findShortcut_->setEnabled(!field);
    escapeShortcut_->setEnabled(field);
    // Compared first because setText moves the cursor to the end, which would disturb typing in
    // the middle of a word.
    if (field_->text() != state_.text) {
        const QSignalBlocker blocker(field_);
        field_->setText(state_.text);
    }
}

// Only observes the field: the events go on to the base class, so the line edit still handles its
// own focus. Leaving an empty open field closes it, while one with text stays.
bool TranscriptSearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::FocusIn) {
            static_cast<SearchFieldFrame*>(fieldFrame_)->setFocused(true);
        } else if (event->type() == QEvent::FocusOut) {
            static_cast<SearchFieldFrame*>(fieldFrame_)->setFocused(false);
            if (state_.text.isEmpty() && state_.isOpen) {
                state_.isOpen = false;
                publish();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TranscriptSearchBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startRefresh();
}

// The pending refresh is dropped, not its start time, so the next showEvent takes up the remaining
// wait.
void TranscriptSearchBar::hideEvent(QHideEvent* event) {
    refresh_.cancel();
    QWidget::hideEvent(event);
}

} // namespace corvel
