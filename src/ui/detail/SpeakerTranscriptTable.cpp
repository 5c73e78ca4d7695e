/*
 * Shows the transcript with row heights that start as estimates and are measured when rows come
 * into view. apply() compares a new configuration with the old one, updates the model, collects
 * rows to measure and picks a scroll target. scheduleUpdate() then posts runPass(), which measures
 * the visible rows, keeps the reading position or moves to the target, and schedules another pass
 * while visible rows remain unmeasured. measured_ must have one entry per model row, with 0 for a
 * row not yet measured. Keyboard, mouse and focus handling work on currentTurn_ and selection_,
 * which are separate from Qt's item selection.
 */
#include "ui/detail/SpeakerTranscriptTable.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "notes/MeetingNoteDetail.h"
#include "notes/MeetingNotePlaybackHighlighter.h"
#include "platform/DesktopReduceMotion.h"
#include "ui/design/CorvelOverlayScrollers.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/design/TranscriptScrollObserver.h"
#include "ui/detail/SpeakerTranscriptAccessible.h"
#include "ui/detail/SpeakerTranscriptRowModel.h"
#include "ui/detail/SpeakerTurnDelegate.h"
#include "ui/detail/TranscriptSearchSegmentID.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>

namespace corvel {

namespace {

bool sameTurns(const QList<SpeakerTurn>& a, const QList<SpeakerTurn>& b) {
    // Lists that share one buffer are equal without looking at their elements, so the full
    // comparison runs just for separate buffers of equal length.
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

std::optional<QUuid> evidenceID(const SpeakerTranscriptTableConfiguration* configuration) {
    // A null configuration stands for "nothing applied before", so a target present in the first
    // configuration counts as new.
    if (configuration == nullptr || !configuration->evidenceTarget) {
        return std::nullopt;
    }
    return configuration->evidenceTarget->id;
}

std::optional<QString> matchID(const SpeakerTranscriptTableConfiguration* configuration) {
    if (configuration == nullptr || !configuration->selectedSearchMatch) {
        return std::nullopt;
    }
    return configuration->selectedSearchMatch->id();
}

// Changes that alter every row's look: the visible rows are drawn again.
bool displayChanged(const SpeakerTranscriptTableConfiguration& old,
                    const SpeakerTranscriptTableConfiguration& next) {
    // std::function values can't be compared with each other, so for the seek callback only its
    // presence or absence counts as a change.
    return old.searchResult.query != next.searchResult.query ||
           old.searchResult.matches != next.searchResult.matches ||
           old.searchResult.matchesBySegmentID != next.searchResult.matchesBySegmentID ||
           matchID(&old) != matchID(&next) || old.speakerIndices != next.speakerIndices ||
           old.dark != next.dark || old.viewportSize != next.viewportSize ||
           static_cast<bool>(old.onSeekToTime) != static_cast<bool>(next.onSeekToTime);
}

} // namespace

SpeakerTranscriptTable::SpeakerTranscriptTable(const UserDefaults& defaults,
                                               const DesktopReduceMotion* motion, QWidget* parent)
    : QTableView(parent)
    , defaults_(defaults)
    , motion_(motion)
    , model_(new SpeakerTranscriptRowModel(this))
    , delegate_(new SpeakerTurnDelegate(*model_, this))
    , observer_(new TranscriptScrollObserver(this))
    , activeFade_(new QVariantAnimation(this)) {
    SpeakerTranscriptAccessible::install();
    const QString warning = LocalizationSupport::localizedString(
        QStringLiteral("meeting_notes_timestamp_unavailable"), defaults_);
    model_->setWarningText(warning);
    delegate_->setWarningText(warning);
    delegate_->setActiveProgress(
        [this](qsizetype turnIndex, bool isActive) { return activeProgress(turnIndex, isActive); });
    // The anchor is where a drag began and the position is where it is now, so a backward drag has
    // them reversed. A drag from 12 to 5 is passed on as 5 to 12.
    delegate_->setTextSelection([this](int row) -> std::optional<std::pair<int, int>> {
        if (!selection_ || selection_->row != row) {
            return std::nullopt;
        }
        return std::pair{std::min(selection_->anchor, selection_->position),
                         std::max(selection_->anchor, selection_->position)};
    });
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kEstimatedRowHeight);
    // Fixed sections are not resized by the user or fitted to their contents by Qt, so a row stays
    // at the estimate until measureRows sets its height.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setModel(model_);
    setItemDelegate(delegate_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    // Item selection is off because text selection inside a turn is kept in selection_ and drawn
    // through the delegate.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    // captureAnchor, restoreAnchor and centreRow treat the scroll bar's value as pixels, which
    // holds only in this mode.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would arrive only while a button is held, and the cursor could
    // not change over a time or a text.
    setMouseTracking(true);
    setAccessibleName(
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes_tab_transcript"), defaults_));
    ThemeColorBinding::bind(this, {{QPalette::Base, CorvelTheme::Role::canvas}});
    corvelUseOverlayScrollers(this);
    verticalScrollBar()->setSingleStep(kLineStep);

    QScrollBar* bar = verticalScrollBar();
    // Qt emits actionTriggered for slider actions but not for setValue(), so the scrolling done by
    // a pass is not mistaken for the reader's.
    connect(bar, &QScrollBar::actionTriggered, this, [this](int) { onUserScroll(); });
    // This fires for both the reader's scrolling and a pass's own. Rows that come into view
    // unmeasured are noted here and get a pass.
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (noteVisibleRows()) {
            scheduleUpdate(std::nullopt);
        }
    });
    connect(observer_, &TranscriptScrollObserver::pinnedToBottomChanged, this,
            &SpeakerTranscriptTable::onPinned);
    // A long turn laid out over steps was measured at the lines it had: its row is measured again,
    // by a pass like any other, once it holds them all.
    connect(delegate_, &SpeakerTurnDelegate::cardLaidOut, this, [this](int row) {
        if (row >= 0 && static_cast<std::size_t>(row) < measured_.size()) {
            measured_[static_cast<std::size_t>(row)] = 0;
            pendingRows_.insert(row);
            scheduleUpdate(std::nullopt);
        }
        viewport()->update();
    });
    activeFade_->setStartValue(0.0);
    activeFade_->setEndValue(1.0);
    activeFade_->setDuration(kActiveFadeMs);
    activeFade_->setEasingCurve(QEasingCurve::InOutQuad);
    // Only the two turns whose tint fades change: the rest of the viewport is not painted again.
    connect(activeFade_, &QVariantAnimation::valueChanged, this, [this] { updateFadingRows(); });
}

SpeakerTranscriptTable::~SpeakerTranscriptTable() {
    // A pass already posted finds a new generation and does nothing.
    ++generation_;
    observer_->detach();
}

const SpeakerTranscriptTableConfiguration& SpeakerTranscriptTable::configuration() const {
    return model_->configuration();
}

void SpeakerTranscriptTable::setConfiguration(SpeakerTranscriptTableConfiguration configuration) {
    apply(std::move(configuration));
}

bool SpeakerTranscriptTable::isRowMeasured(int row) const {
    // A height of 0 marks a row that has not been measured since it was added, changed or given a
    // new width.
    return row >= 0 && static_cast<std::size_t>(row) < measured_.size() &&
           measured_[static_cast<std::size_t>(row)] > 0;
}

int SpeakerTranscriptTable::contentWidth() const {
    // The viewport can have no width before it is laid out, and the column and the cards are then
    // given a width of 1.
    return std::max(1, viewport()->width());
}

void SpeakerTranscriptTable::apply(SpeakerTranscriptTableConfiguration next) {
    // The view's own size and theme replace whatever the caller put in these fields. That lets
    // resizeEvent pass the current configuration back in and have the new size show up as a
    // difference.
    next.viewportSize = viewport()->size();
    next.dark = CorvelTheme::isDark(palette());
    followsLive_ = next.followsLiveTranscript;
    setVerticalScrollBarPolicy(next.followsLiveTranscript && next.autoScrollToBottom ? Qt::ScrollBarAlwaysOff
                                                                                     : Qt::ScrollBarAsNeeded);
    if (columnWidth(0) != contentWidth()) {
        setColumnWidth(0, contentWidth());
    }
    if (!configured_) {
        configured_ = true;
        model_->reset(std::move(next));
        measured_.assign(static_cast<std::size_t>(model_->rowCount()), 0);
        attachObserver();
        // With no previous configuration, a target already set counts as a change, so the first
        // display can open at an evidence or search turn.
        const std::optional<ScrollTarget> target = navigationTarget(nullptr);
        noteVisibleRows();
        scheduleUpdate(target);
        return;
    }

    // A copy, because the model's configuration is replaced below while the comparisons still need
    // the old values.
    const SpeakerTranscriptTableConfiguration old = model_->configuration();
    const bool widthChanged = old.viewportSize.width() != next.viewportSize.width();
    // Taken before any row changes. An anchor that is still waiting is kept, so several width
    // steps in a row hold the same reading position and don't drift from one to the next.
    if (widthChanged && !pendingAnchor_) {
        pendingAnchor_ = captureAnchor();
    }
    const qsizetype oldCount = old.speakerTurns.size();
    const qsizetype newCount = next.speakerTurns.size();
    const int w = next.warningOffset();
    // A banner or error line that comes or goes moves other rows, and fewer turns remove some.
    // These cases reset the model, while the rest is handled as appended or changed rows.
    const bool fullReload =
        old.warningOffset() != w || old.hasErrorRow() != next.hasErrorRow() || newCount < oldCount;
    if (fullReload) {
        pendingRows_.clear();
        pendingAnchor_.reset();
        model_->reset(next);
        measured_.assign(static_cast<std::size_t>(model_->rowCount()), 0);
        // The selection is tied to a row number that may now mean something else. The current turn
        // is kept by turn index and dropped only when out of range: with seven turns left, index 7
        // goes and index 6 stays.
        selection_.reset();
        if (currentTurn_ && *currentTurn_ >= newCount) {
            currentTurn_.reset();
        }
    } else {
        if (newCount > oldCount) {
            const int added = static_cast<int>(newCount - oldCount);
            // New turns go in ahead of the error line and spacer, so stored row numbers from
            // `first` on must move. With ten turns, no banner and no error line, the spacer is row
            // 10. Two added turns take rows 10 and 11, and a pending 10 becomes 12.
            const int first = static_cast<int>(oldCount) + w;
            if (pendingAnchor_ && pendingAnchor_->row >= first) {
                pendingAnchor_->row += added;
            }
            std::set<int> shifted;
            for (const int row : pendingRows_) {
                shifted.insert(row >= first ? row + added : row);
            }
            pendingRows_ = std::move(shifted);
            if (selection_ && selection_->row >= first) {
                selection_->row += added;
            }
            model_->append(next, first, first + added - 1);
            // Keeps measured_ aligned with the model's rows. The inserted zeros mark the new turns
            // as unmeasured.
            measured_.insert(measured_.begin() + first, static_cast<std::size_t>(added), 0);
            for (int row = first; row < first + added; ++row) {
                pendingRows_.insert(row);
            }
        } else {
            model_->replace(next);
        }
        std::set<int> reload;
        // A shared buffer means that no turn changed. Otherwise the first oldCount turns are
        // compared one by one, and those after them were already handled as inserted rows.
        if (old.speakerTurns.constData() != next.speakerTurns.constData()) {
            for (qsizetype turn = 0; turn < oldCount; ++turn) {
                if (old.speakerTurns.at(turn) != next.speakerTurns.at(turn)) {
                    reload.insert(static_cast<int>(turn) + w);
                }
            }
        }
        if (old.activeTurnIndex != next.activeTurnIndex) {
            // Both the turn that stops being active and the one that starts are redrawn. The range
            // check skips an old or new index that has no turn in the new list.
            for (const std::optional<qsizetype>& active : {old.activeTurnIndex, next.activeTurnIndex}) {
                if (active && *active >= 0 && *active < newCount) {
                    reload.insert(static_cast<int>(*active) + w);
                }
            }
            startActiveFade(old.activeTurnIndex, next.activeTurnIndex);
        }
        if (displayChanged(old, next)) {
            const auto [first, last] = visibleRows();
            for (int row = first; row <= last; ++row) {
                reload.insert(row);
            }
        }
        const int rows = model_->rowCount();
        if (next.hasErrorRow() && old.errorNote != next.errorNote) {
            reload.insert(static_cast<int>(newCount) + w);
        }
        if (old.viewportSize.height() != next.viewportSize.height() ||
            old.autoScrollToBottom != next.autoScrollToBottom) {
            // The last row is the closing spacer, whose height the configuration supplies, so it
            // is measured again when the viewport height or auto-scrolling changes.
            reload.insert(rows - 1);
        }
        QList<int> reloaded;
        // The set yields its rows in ascending order without repeats, which is the form that the
        // model's reload() needs.
        for (const int row : reload) {
            if (row >= 0 && row < rows) {
                reloaded.append(row);
                measured_[static_cast<std::size_t>(row)] = 0;
                pendingRows_.insert(row);
            }
        }
        model_->reload(reloaded);
    }
    if (widthChanged) {
        // Every measurement is stale, but a row keeps its height at the former width as its estimate
        // until it shows: closer than any flat guess, and setting the rows off screen back would cost
        // a section change for each of them on every step of a drag.
        std::fill(measured_.begin(), measured_.end(), 0);
        // The rows shown are those of the reading position, so those are measured first.
        if (pendingAnchor_) {
            // The anchor stays pending after this first restore, because the pass that measures at
            // the new width will move the rows again and must return to the same position.
            const std::optional<Anchor> anchor = pendingAnchor_;
            restoreAnchor(anchor);
            pendingAnchor_ = anchor;
        }
    }
    attachObserver();
    // Compared with the old copy after the model has been updated, so row and turn lookups already
    // refer to the new rows.
    const std::optional<ScrollTarget> target = navigationTarget(&old);
    noteVisibleRows();
    scheduleUpdate(target);
    if (widthChanged) {
        runScheduledPasses();
    }
}

void SpeakerTranscriptTable::runScheduledPasses() {
    // A width change comes with the frame that paints it: its passes run before that frame, so the
    // frame shows the rows measured at the new width and the reading position kept, not first the
    // old heights and then the settled rows a turn later.
    for (int pass = 0; passScheduled_ && pass < kWidthPasses; ++pass) {
        runPass();
    }
}

void SpeakerTranscriptTable::attachObserver() {
    const SpeakerTranscriptTableConfiguration& current = configuration();
    observer_->attach(this, current.autoScrollToBottom, current.followsLiveTranscript);
}

std::optional<SpeakerTranscriptTable::ScrollTarget>
SpeakerTranscriptTable::navigationTarget(const SpeakerTranscriptTableConfiguration* previous) const {
    // Picks at most one destination, in a fixed order: a new evidence target, a new search match,
    // a new active turn, then the bottom. A source that changed but leads to no turn falls through
    // to the next one. Comparing ids means that applying the same target again does not jump back
    // to it.
    const SpeakerTranscriptTableConfiguration& current = configuration();
    if (evidenceID(previous) != evidenceID(&current) && current.evidenceTarget) {
        if (const std::optional<qsizetype> index = MeetingNotePlaybackHighlighter::evidenceSpeakerTurnIndex(
                current.speakerTurns, current.evidenceTarget->time)) {
            return TurnTarget{*index, TurnTarget::Source::evidence, current.evidenceTarget->id, {}};
        }
    }
    if (matchID(previous) != matchID(&current) && current.selectedSearchMatch) {
        if (const std::optional<qint64> index =
                TranscriptSearchSegmentID::turnIndex(current.selectedSearchMatch->segmentID)) {
            return TurnTarget{static_cast<qsizetype>(*index),
                              TurnTarget::Source::search,
                              {},
                              current.selectedSearchMatch->id()};
        }
    }
    // Needs a previous configuration, so a transcript opened with an active turn does not jump to
    // it. Playback moves the view only when the active turn changes and the turns have times.
    if (previous != nullptr && current.activeTurnIndex &&
        current.activeTurnIndex != previous->activeTurnIndex && current.hasTimestamps()) {
        return TurnTarget{*current.activeTurnIndex, TurnTarget::Source::playback, {}, {}};
    }
    if (!current.autoScrollToBottom || !followsLive_) {
        return std::nullopt;
    }
    // A different scrollToBottomToken is enough by itself, so the caller can ask for the bottom
    // again without changing anything else.
    if (previous == nullptr || !sameTurns(previous->speakerTurns, current.speakerTurns) ||
        previous->viewportSize != current.viewportSize ||
        previous->scrollToBottomToken != current.scrollToBottomToken ||
        previous->followsLiveTranscript != current.followsLiveTranscript ||
        previous->autoScrollToBottom != current.autoScrollToBottom) {
        return Bottom{};
    }
    return std::nullopt;
}

void SpeakerTranscriptTable::scheduleUpdate(std::optional<ScrollTarget> target) {
    // A new target replaces the one that waits, while a call without a target leaves it alone.
    // With no target and no pending rows there is nothing to run.
    if (target) {
        pendingTarget_ = std::move(target);
    }
    if (!pendingTarget_ && pendingRows_.empty()) {
        return;
    }
    if (passScheduled_) {
        return;
    }
    passScheduled_ = true;
    // The zero timer runs once control is back in the event loop, so several changes made in one
    // go share a single pass.
    QTimer::singleShot(0, this, [guard = QPointer<SpeakerTranscriptTable>(this), generation = generation_] {
        SpeakerTranscriptTable* const table = guard.data();
        // Nothing to do either when the pass already ran, ahead of its turn, for a width change.
        if (table == nullptr || table->generation_ != generation || !table->passScheduled_) {
            return;
        }
        table->runPass();
    });
}

std::pair<int, int> SpeakerTranscriptTable::visibleRows() const {
    const int rows = model_->rowCount();
    if (rows == 0 || viewport()->height() <= 0) {
        // An empty range, with last before first, makes the loops over visible rows do nothing.
        return {0, -1};
    }
    int first = rowAt(0);
    if (first < 0) {
        first = 0;
    }
    // rowAt gives -1 below the last row, which happens when the rows don't fill the viewport. The
    // last row is then the end of the range.
    int last = rowAt(viewport()->height() - 1);
    if (last < 0) {
        last = rows - 1;
    }
    return {first, last};
}

bool SpeakerTranscriptTable::noteVisibleRows() {
    bool noted = false;
    const auto [first, last] = visibleRows();
    for (int row = first; row <= last; ++row) {
        // The insertion counts only when the row was not pending yet. The final check also returns
        // true for a visible row noted earlier, whereas pending rows off screen alone don't call
        // for a pass.
        if (measured_[static_cast<std::size_t>(row)] == 0 && pendingRows_.insert(row).second) {
            noted = true;
        }
    }
    return noted || std::any_of(pendingRows_.cbegin(), pendingRows_.cend(),
                                [first, last](int row) { return row >= first && row <= last; });
}

bool SpeakerTranscriptTable::measureRows(const std::set<int>& rows) {
    lastMeasured_.clear();
    // The range is fixed before any height changes. If rows shrink and reveal others, those are
    // found by noteVisibleRows() in the pass that called this.
    const auto [first, last] = visibleRows();
    bool changed = false;
    const int width = contentWidth();
    for (const int row : rows) {
        // A row off screen is skipped and keeps its 0 in measured_, so it is noted again when it
        // scrolls into view.
        if (row < first || row > last) {
            continue;
        }
        const int height = delegate_->rowHeight(row, width, palette());
        measured_[static_cast<std::size_t>(row)] = height;
        lastMeasured_.append(row);
        // Only a real difference counts as a change, which lets runPass leave the scroll position
        // alone when no row moved.
        if (rowHeight(row) != height) {
            setRowHeight(row, height);
            changed = true;
        }
    }
    return changed;
}

void SpeakerTranscriptTable::runPass() {
    // Cleared first, so that scrolling or scheduling within this pass can post the next one.
    passScheduled_ = false;
    ++passCount_;
    std::set<int> rows;
    const int rowCount = model_->rowCount();
    // Row numbers that lie past the current end of the model are dropped here.
    for (const int row : pendingRows_) {
        if (row < rowCount) {
            rows.insert(row);
        }
    }
    pendingRows_.clear();
    // An anchor left by a width change wins over the present top row, which may already have
    // shifted.
    const std::optional<Anchor> anchor = pendingAnchor_ ? pendingAnchor_ : captureAnchor();
    pendingAnchor_.reset();
    const bool changed = measureRows(rows);
    // Brings the scroll bar's range in line with the new heights before any position is set.
    updateGeometries();
    // When a target waits, the target decides the position, so the old reading position is not
    // restored first.
    if (changed && !pendingTarget_) {
        restoreAnchor(anchor);
    }
    if (!pendingTarget_) {
        // Changed heights can bring unmeasured rows into view. When no height changed the chain of
        // passes ends here.
        if (changed && noteVisibleRows()) {
            scheduleUpdate(std::nullopt);
        }
        return;
    }
    const ScrollTarget target = *pendingTarget_;
    // Taken out before scrolling, so that a target set while the bar moves can be told apart.
    // Below, such a newer target is preferred over repeating this one.
    pendingTarget_.reset();
    const SpeakerTranscriptTableConfiguration& current = configuration();
    if (std::holds_alternative<Bottom>(target)) {
        // Checked again because following may have stopped between the scheduling and this pass.
        if (!current.autoScrollToBottom || !followsLive_) {
            return;
        }
        scrollToEnd();
        // The rows at the end may still have estimated heights, and measuring them moves the end.
        // The same target is kept until no visible row is left to measure.
        if (noteVisibleRows()) {
            scheduleUpdate(pendingTarget_ ? pendingTarget_ : target);
        }
        return;
    }
    const TurnTarget& turn = std::get<TurnTarget>(target);
    // The configuration can have changed since the target was set, so both its purpose and its
    // index are checked against the current one.
    if (!isWanted(turn) || turn.index < 0 || turn.index >= current.speakerTurns.size()) {
        return;
    }
    // Brought into view where it will end, centred: the rows measured next are those around it, and a
    // pass that finds none left to measure has finished the jump.
    centreRow(model_->turnRow(turn.index));
    if (noteVisibleRows()) {
        scheduleUpdate(pendingTarget_ ? pendingTarget_ : target);
    }
}

// A queued jump is still wanted while its own source points to the same thing: the same evidence
// id, the same selected match or the same active turn.
bool SpeakerTranscriptTable::isWanted(const TurnTarget& target) const {
    const SpeakerTranscriptTableConfiguration& current = configuration();
    switch (target.source) {
    case TurnTarget::Source::evidence:
        return current.evidenceTarget && current.evidenceTarget->id == target.evidenceID;
    case TurnTarget::Source::search:
        return current.selectedSearchMatch && current.selectedSearchMatch->id() == target.matchID;
    case TurnTarget::Source::playback:
        return current.activeTurnIndex == target.index;
    }
    return false;
}

void SpeakerTranscriptTable::scrollToEnd() {
    updateGeometries();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void SpeakerTranscriptTable::centreRow(int row) {
    updateGeometries();
    QScrollBar* bar = verticalScrollBar();
    // Row positions are relative to the viewport, so adding the scroll value gives the place in
    // the whole content. A row at 1000 with height 80 has its middle at 1040, and in a viewport
    // 400 high the wanted value is 840. The clamp keeps rows near either end within the scroll
    // range.
    const int top = rowViewportPosition(row) + bar->value();
    const double middle = top + rowHeight(row) * 0.5;
    const int wanted = static_cast<int>(std::lround(middle - viewport()->height() * 0.5));
    bar->setValue(std::clamp(wanted, 0, std::max(0, bar->maximum())));
}

std::optional<SpeakerTranscriptTable::Anchor> SpeakerTranscriptTable::captureAnchor() const {
    if (model_->rowCount() == 0 || viewport()->height() <= 0) {
        return std::nullopt;
    }
    const int row = rowAt(0);
    if (row < 0) {
        return std::nullopt;
    }
    // The offset is how much of the top row is scrolled out of sight: a row whose top is at -30
    // gives 30.
    return Anchor{row, -rowViewportPosition(row)};
}

void SpeakerTranscriptTable::restoreAnchor(std::optional<Anchor> anchor) {
    if (!anchor || anchor->row >= model_->rowCount()) {
        return;
    }
    updateGeometries();
    QScrollBar* bar = verticalScrollBar();
    // Adds the saved offset to the row's new top. If the rows above grew and the anchored row now
    // starts at 640, an offset of 30 gives a scroll value of 670.
    const int top = rowViewportPosition(anchor->row) + bar->value();
    bar->setValue(std::clamp(top + anchor->offset, 0, std::max(0, bar->maximum())));
}

void SpeakerTranscriptTable::onUserScroll() {
    // The reader's scrolling cancels a waiting turn jump and a saved position, so a later pass
    // does not pull the view back. A waiting move to the bottom is left for onPinned to drop.
    pendingAnchor_.reset();
    if (pendingTarget_ && std::holds_alternative<TurnTarget>(*pendingTarget_)) {
        pendingTarget_.reset();
    }
}

void SpeakerTranscriptTable::onPinned(bool following) {
    followsLive_ = following;
    // Once following has stopped, a waiting move to the bottom would undo the reader's scrolling.
    // Jumps to a turn are kept.
    if (!following && pendingTarget_ && std::holds_alternative<Bottom>(*pendingTarget_)) {
        pendingTarget_.reset();
    }
    Q_EMIT pinnedToBottomChanged(following);
}

void SpeakerTranscriptTable::startActiveFade(std::optional<qsizetype> from, std::optional<qsizetype> to) {
    fadingOut_ = from;
    fadingIn_ = to;
    // With the animation stopped, activeProgress returns 0 or 1 directly, so under reduced motion
    // a single repaint shows the final state.
    activeFade_->stop();
    if (motion_ != nullptr && motion_->reduceMotion()) {
        updateFadingRows();
        return;
    }
    activeFade_->start();
}

void SpeakerTranscriptTable::updateFadingRows() {
    const qsizetype turns = configuration().speakerTurns.size();
    for (const std::optional<qsizetype>& turn : {fadingOut_, fadingIn_}) {
        // The list may have changed since the fade began, so an index without a turn is skipped.
        if (turn && *turn >= 0 && *turn < turns) {
            const QRect rect = visualRect(model_->index(model_->turnRow(*turn), 0));
            if (rect.intersects(viewport()->rect())) {
                viewport()->update(rect);
            }
        }
    }
}

qreal SpeakerTranscriptTable::activeTint(qsizetype turnIndex) const {
    return activeProgress(turnIndex, configuration().activeTurnIndex == turnIndex);
}

qreal SpeakerTranscriptTable::activeProgress(qsizetype turnIndex, bool isActive) const {
    if (activeFade_->state() != QAbstractAnimation::Running) {
        return isActive ? 1.0 : 0.0;
    }
    const qreal progress = activeFade_->currentValue().toReal();
    // At a progress of 0.25 the new turn has a tint of 0.25 and the former one 0.75. The test of
    // isActive keeps a turn whose state no longer fits the fade at its plain value.
    if (fadingIn_ == turnIndex && isActive) {
        return progress;
    }
    if (fadingOut_ == turnIndex && !isActive) {
        return 1.0 - progress;
    }
    return isActive ? 1.0 : 0.0;
}

void SpeakerTranscriptTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // Comparing with the size last applied avoids repeating the work when that size has already
    // been handled.
    if (configured_ && viewport()->size() != configuration().viewportSize) {
        apply(configuration());
    }
}

QRect SpeakerTranscriptTable::timeRect(int row) const {
    const SpeakerTurnCard* card = delegate_->card(row, contentWidth(), palette());
    if (card == nullptr || card->timeRect().isEmpty()) {
        return {};
    }
    const QRect rowRect = visualRect(model_->index(row, 0));
    if (rowRect.isEmpty()) {
        return {};
    }
    // Card rectangles are relative to the card, so the row's top left and the card's place in the
    // row are added to get viewport coordinates. The empty results above mean there is no time to
    // press.
    const QPointF origin =
        QPointF(rowRect.topLeft()) + SpeakerTurnDelegate::cardOrigin(card->row(), contentWidth());
    return card->timeRect().translated(origin).toAlignedRect();
}

QRect SpeakerTranscriptTable::textRect(int row) const {
    const SpeakerTurnCard* card = delegate_->card(row, contentWidth(), palette());
    if (card == nullptr) {
        return {};
    }
    const QRect rowRect = visualRect(model_->index(row, 0));
    const QPointF origin =
        QPointF(rowRect.topLeft()) + SpeakerTurnDelegate::cardOrigin(card->row(), contentWidth());
    return card->textRect().translated(origin).toAlignedRect();
}

std::optional<int> SpeakerTranscriptTable::textPositionAt(int row, const QPoint& point) const {
    const SpeakerTurnCard* card = delegate_->card(row, contentWidth(), palette());
    if (card == nullptr) {
        return std::nullopt;
    }
    const QRect rowRect = visualRect(model_->index(row, 0));
    const QPointF origin =
        QPointF(rowRect.topLeft()) + SpeakerTurnDelegate::cardOrigin(card->row(), contentWidth());
    // The reverse of the shift in textRect: subtracting the card's origin turns a viewport point
    // into card coordinates.
    return card->textPositionAt(QPointF(point) - origin);
}

QString SpeakerTranscriptTable::selectedText() const {
    if (!selection_) {
        return {};
    }
    const std::optional<qsizetype> turn = model_->turnIndex(selection_->row);
    if (!turn) {
        return {};
    }
    const QString& text = configuration().speakerTurns.at(*turn).text;
    const int start = std::min(selection_->anchor, selection_->position);
    const int end = std::max(selection_->anchor, selection_->position);
    // An anchor of 12 and a position of 5 take seven characters from index 5. A click without a
    // drag has both equal and gives an empty string.
    return text.mid(start, end - start);
}

void SpeakerTranscriptTable::copySelection() const {
    const QString text = selectedText();
    // With nothing selected the clipboard keeps what it holds.
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

void SpeakerTranscriptTable::seek(int row) {
    const std::optional<qsizetype> turn = model_->turnIndex(row);
    if (!turn) {
        return;
    }
    // The callback is copied, so it stays alive while it runs even if the call leads to a new
    // configuration that replaces the stored one.
    const std::function<void(double)> onSeek = configuration().onSeekToTime;
    const std::optional<double> time = SpeakerTurnCard::displayTime(configuration().speakerTurns.at(*turn));
    if (onSeek && time) {
        onSeek(*time);
    }
}

bool SpeakerTranscriptTable::hasTimeControl(int row) const {
    const std::optional<qsizetype> turn = model_->turnIndex(row);
    // The row must be a turn, a seek callback must be set and the turn must have a time to show.
    // The accessible button and pressTime rely on this same test.
    return turn && configuration().onSeekToTime &&
           SpeakerTurnCard::displayTime(configuration().speakerTurns.at(*turn)).has_value();
}

QString SpeakerTranscriptTable::timeControlName(int row) const {
    const std::optional<qsizetype> turn = model_->turnIndex(row);
    const std::optional<double> time =
        turn ? SpeakerTurnCard::displayTime(configuration().speakerTurns.at(*turn)) : std::nullopt;
    if (!time) {
        return {};
    }
    return text::fillPlaceholders(
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes_jump_to_timestamp"), defaults_),
        {MeetingNoteDetail::formatTime(*time)});
}

void SpeakerTranscriptTable::pressTime(int row) {
    if (hasTimeControl(row)) {
        seek(row);
    }
}

int SpeakerTranscriptTable::accessibleRowCount() const {
    // Leaves out the closing spacer, so a model of six rows is reported as five.
    return std::max(0, model_->rowCount() - 1);
}

std::optional<int> SpeakerTranscriptTable::keyboardRow() const {
    // Reports a row only while the table has focus, and checks the index because the stored turn
    // may lie beyond the current list.
    if (!hasFocus() || !currentTurn_ || *currentTurn_ >= configuration().speakerTurns.size()) {
        return std::nullopt;
    }
    return model_->turnRow(*currentTurn_);
}

void SpeakerTranscriptTable::announceKeyboardRow() {
    // Returns early when no assistive technology is active, so no interface is created just for
    // this.
    if (!QAccessible::isActive() || !isVisible()) {
        return;
    }
    auto* const list =
        dynamic_cast<SpeakerTranscriptAccessible*>(QAccessible::queryAccessibleInterface(this));
    QAccessibleInterface* const focused = list != nullptr ? list->focusedRowInterface() : nullptr;
    if (focused != nullptr) {
        QAccessibleEvent event(focused, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void SpeakerTranscriptTable::moveCurrentTurn(int step) {
    const qsizetype count = configuration().speakerTurns.size();
    if (count == 0) {
        return;
    }
    qsizetype next = 0;
    if (currentTurn_) {
        // Stops at the first and last turn without wrapping round.
        next = std::clamp<qsizetype>(*currentTurn_ + step, 0, count - 1);
    } else {
        // The first move ignores the step and lands on the turn at the top of the view. If that
        // row is the banner, which has no turn, it starts at turn 0.
        const std::optional<qsizetype> top = model_->turnIndex(std::max(0, rowAt(0)));
        next = top.value_or(0);
    }
    currentTurn_ = next;
    // Current for assistive technology too, which then reads the row; the view brings it into sight.
    setCurrentIndex(model_->index(model_->turnRow(next), 0));
    announceKeyboardRow();
    viewport()->update();
}

void SpeakerTranscriptTable::focusTurn(qsizetype turn) {
    const qsizetype count = configuration().speakerTurns.size();
    if (count == 0) {
        KeyboardFocusRing::land(this);
        return;
    }
    // An index past the end lands on the last turn and a negative one on the first.
    currentTurn_ = std::clamp<qsizetype>(turn, 0, count - 1);
    setCurrentIndex(model_->index(model_->turnRow(*currentTurn_), 0));
    if (hasFocus()) {
        announceKeyboardRow();
        viewport()->update();
        return;
    }
    // The focus event tells the turn once the table holds the focus.
    KeyboardFocusRing::land(this);
}

void SpeakerTranscriptTable::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        moveCurrentTurn(-1);
        return;
    case Qt::Key_Down:
        moveCurrentTurn(1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (currentTurn_) {
            seek(model_->turnRow(*currentTurn_));
        }
        return;
    // Through the bar's actions, so the reader's own scrolling counts as such.
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_Home:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    case Qt::Key_End:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    default:
        // Other keys don't reach QTableView's own handling. Ignoring the event lets Qt offer it to
        // the parent widget.
        event->ignore();
        return;
    }
}

void SpeakerTranscriptTable::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    // The base class is not called for the left button, so the focus is taken here by hand.
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point.y());
    selection_.reset();
    selecting_ = false;
    if (row >= 0 && configuration().onSeekToTime && timeRect(row).contains(point)) {
        seek(row);
    } else if (row >= 0 && textRect(row).adjusted(0, -4, 0, 4).contains(point)) {
        if (const std::optional<int> position = textPositionAt(row, point)) {
            selection_ = TextSelection{row, *position, *position};
            selecting_ = true;
        }
    }
    viewport()->update();
}

void SpeakerTranscriptTable::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (selecting_ && selection_ && (event->buttons() & Qt::LeftButton)) {
        // The position is always looked up in the row where the drag began, so a selection stays
        // within one turn even when the pointer is over another.
        if (const std::optional<int> position = textPositionAt(selection_->row, point)) {
            selection_->position = *position;
            viewport()->update();
        }
        return;
    }
    const int row = rowAt(point.y());
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (row >= 0 && configuration().onSeekToTime && timeRect(row).contains(point)) {
        shape = Qt::PointingHandCursor;
    } else if (row >= 0 && textRect(row).contains(point)) {
        shape = Qt::IBeamCursor;
    }
    viewport()->setCursor(shape);
}

void SpeakerTranscriptTable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Ends the drag but keeps the selection, so it stays visible and can be copied.
        selecting_ = false;
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void SpeakerTranscriptTable::mouseDoubleClickEvent(QMouseEvent* event) {
    // Handled as another press, so a double click on a time seeks again and one on the text
    // restarts the selection there.
    mousePressEvent(event);
}

bool SpeakerTranscriptTable::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos().y());
        const QRect time = row >= 0 && configuration().onSeekToTime ? timeRect(row) : QRect();
        if (time.contains(help->pos())) {
            // Qt hides the tip when the pointer leaves the rectangle passed last, here that of the
            // time.
            QToolTip::showText(help->globalPos(), timeControlName(row), viewport(), time);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QTableView::viewportEvent(event);
}

void SpeakerTranscriptTable::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && configured_) {
        viewport()->update();
    }
}

void SpeakerTranscriptTable::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Goes past QTableView's override, which also reports the table cell to assistive technology.
    // announceKeyboardRow reports the turn or its button instead.
    QAbstractItemView::currentChanged(current, previous);
}

void SpeakerTranscriptTable::selectionChanged(const QItemSelection& selected,
                                              const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
}

void SpeakerTranscriptTable::focusInEvent(QFocusEvent* event) {
    // Goes past QAbstractItemView's handler, which would choose a current item by itself when
    // there is none.
    QAbstractScrollArea::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // The focus ring is drawn only when focus came by Tab, Backtab or a shortcut, so a mouse click
    // that takes focus shows none.
    keyboardFocus_ =
        reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    if (keyboardFocus_ && !currentTurn_) {
        moveCurrentTurn(0);
    }
    // Qt tells assistive technology that the table took the focus only after this event; the turn
    // it lands on is told after that, so that it is what a screen reader reads.
    QTimer::singleShot(0, this, [this] { announceKeyboardRow(); });
    viewport()->update();
}

void SpeakerTranscriptTable::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void SpeakerTranscriptTable::paintEvent(QPaintEvent* event) {
    // The rows are painted first, so the ring drawn afterwards lies on top of the card.
    QTableView::paintEvent(event);
    if (!keyboardFocus_ || !hasFocus() || !currentTurn_) {
        return;
    }
    const int row = model_->turnRow(*currentTurn_);
    const SpeakerTurnCard* card = delegate_->card(row, contentWidth(), palette());
    const QRect rowRect = visualRect(model_->index(row, 0));
    if (card == nullptr || rowRect.isEmpty()) {
        return;
    }
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF origin =
        QPointF(rowRect.topLeft()) + SpeakerTurnDelegate::cardOrigin(card->row(), contentWidth());
    RoundedBox{QRectF(origin, QSizeF(card->width(), card->height())), SpeakerTurnCard::kRadius,
               Qt::transparent, CorvelTheme::color(CorvelTheme::Role::accent, palette()), 2}
        .paint(painter);
}

} // namespace corvel
