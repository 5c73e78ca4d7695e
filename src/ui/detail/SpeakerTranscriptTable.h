#pragma once

#include "ui/detail/SpeakerTranscriptTableConfiguration.h"

#include <QPointer>
#include <QTableView>
#include <QUuid>

#include <optional>
#include <set>
#include <variant>
#include <vector>

class QVariantAnimation;

namespace corvel {

class DesktopReduceMotion;
class SpeakerTranscriptRowModel;
class SpeakerTurnDelegate;
class TranscriptScrollObserver;
class UserDefaults;

// A meeting's speaker transcript as a list of turn cards that keeps the reader's place. Only the rows
// on screen are laid out; each row is measured once it shows and its height kept in the vertical
// header (80 until then). A new configuration changes only what differs: appended turns are
// inserted, changed rows reloaded, and a width change re-measures the rows on screen before its frame
// is painted, keeping the turn at the top where it was; the rows off screen keep their former height
// as the estimate until they show.
//
// It scrolls by itself for four reasons, in this order of precedence: an evidence link (centre the
// turn holding its moment), a search match stepped to, a new playing turn (only when the transcript
// has times), and the live end while the reader follows it. Every request is carried out by one pass
// on a later turn of the event loop that measures the rows that showed and then scrolls; a jump that
// shows rows still unmeasured repeats until it stands. The reader's own scrolls (wheel, bar, keys)
// cancel a jump not yet made. Following the live end is decided by a TranscriptScrollObserver and
// reported through pinnedToBottomChanged.
//
// Keys: Tab enters; Up and Down move the current turn, Return or Space seeks to it; Page Up/Down, Home
// and End scroll. To a screen reader the current turn's time is a focused button (see
// SpeakerTranscriptAccessible). Text can be selected within one turn and copied; a turn's time seeks when
// pressed. Main thread.
class SpeakerTranscriptTable : public QTableView {
    Q_OBJECT

public:
    static constexpr int kEstimatedRowHeight = 80;
    static constexpr int kLineStep = 20;
    static constexpr int kActiveFadeMs = 180;
    // The passes a width change may run at once; each measures the rows that the one before brought
    // into view, and rows that grew or shrank bring in a few at most.
    static constexpr int kWidthPasses = 4;

    // `defaults` (the app language) outlives the table; `motion` may be null.
    explicit SpeakerTranscriptTable(const UserDefaults& defaults, const DesktopReduceMotion* motion = nullptr,
                                    QWidget* parent = nullptr);
    ~SpeakerTranscriptTable() override;

    void setConfiguration(SpeakerTranscriptTableConfiguration configuration);
    const SpeakerTranscriptTableConfiguration& configuration() const;
    SpeakerTranscriptRowModel* rowModel() const { return model_; }
    SpeakerTurnDelegate* turnDelegate() const { return delegate_; }

    bool followsLiveTranscript() const { return followsLive_; }
    // The turn moved with Up and Down.
    std::optional<qsizetype> currentTurn() const { return currentTurn_; }
    // Makes `turn` the current turn and gives the table the focus (as a keyboard move when the user's
    // last press was a key), as a link that plays the turn takes the user there.
    void focusTurn(qsizetype turn);
    // The selected characters of a turn: its row, start and end.
    struct TextSelection {
        int row = -1;
        int anchor = 0;
        int position = 0;
    };
    std::optional<TextSelection> textSelection() const { return selection_; }
    QString selectedText() const;

    // What the passes did, for tests: whether one waits, how many ran, the rows the last one measured,
    // whether a row's height is a measurement (not the estimate) and whether a jump waits.
    bool isPassScheduled() const { return passScheduled_; }
    int passCount() const { return passCount_; }
    const QList<int>& lastMeasuredRows() const { return lastMeasured_; }
    bool isRowMeasured(int row) const;
    bool hasPendingJump() const { return pendingTarget_.has_value(); }
    // How far a turn's active tint has come: 1 fully tinted, 0 not at all, between while it fades.
    qreal activeTint(qsizetype turnIndex) const;

    // The time control of a row in viewport coordinates (empty when the row has none or is hidden).
    QRect timeRect(int row) const;
    // Whether a row's time can be pressed (a turn with a time, and the transcript can seek), what a
    // screen reader calls that control ("Play from 00:05"), and pressing it.
    bool hasTimeControl(int row) const;
    QString timeControlName(int row) const;
    void pressTime(int row);
    // The rows a screen reader lists: all but the closing spacer.
    int accessibleRowCount() const;
    // The row of the current turn while the table has the keyboard focus.
    std::optional<int> keyboardRow() const;
    // The top left of a turn's text in viewport coordinates.
    QRect textRect(int row) const;

Q_SIGNALS:
    // Following the live end started (true) or stopped (false).
    void pinnedToBottomChanged(bool following);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // QTableView tells assistive technology of a new current or selected cell by its place in a grid
    // with headers, which is not how this table presents itself (one item per row): the table
    // announces its focused turn itself.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyboardSearch(const QString&) override {}

private:
    struct Bottom {};
    struct TurnTarget {
        enum class Source : std::uint8_t { evidence, search, playback };
        qsizetype index = 0;
        Source source = Source::playback;
        QUuid evidenceID;
        QString matchID;
    };
    using ScrollTarget = std::variant<Bottom, TurnTarget>;
    struct Anchor {
        int row = 0;
        int offset = 0;
    };

    void apply(SpeakerTranscriptTableConfiguration next);
    std::optional<ScrollTarget> navigationTarget(const SpeakerTranscriptTableConfiguration* previous) const;
    void scheduleUpdate(std::optional<ScrollTarget> target);
    void runPass();
    // Runs the passes a width change scheduled now, instead of on later turns of the event loop.
    void runScheduledPasses();
    bool measureRows(const std::set<int>& rows);
    // Marks the rows on screen that have no measurement as due; true when any is.
    bool noteVisibleRows();
    std::pair<int, int> visibleRows() const;
    std::optional<Anchor> captureAnchor() const;
    void restoreAnchor(std::optional<Anchor> anchor);
    bool isWanted(const TurnTarget& target) const;
    void scrollToEnd();
    void centreRow(int row);
    void onUserScroll();
    void onPinned(bool following);
    void attachObserver();
    void startActiveFade(std::optional<qsizetype> from, std::optional<qsizetype> to);
    void updateFadingRows();
    qreal activeProgress(qsizetype turnIndex, bool isActive) const;
    void moveCurrentTurn(int step);
    // Tells assistive technology where the keyboard focus is inside the table.
    void announceKeyboardRow();
    void seek(int row);
    int contentWidth() const;
    std::optional<int> textPositionAt(int row, const QPoint& point) const;
    void copySelection() const;

    const UserDefaults& defaults_;
    const DesktopReduceMotion* motion_;
    SpeakerTranscriptRowModel* model_;
    SpeakerTurnDelegate* delegate_;
    TranscriptScrollObserver* observer_;
    QVariantAnimation* activeFade_;
    bool configured_ = false;
    bool followsLive_ = false;
    // 0 for a row never measured (or changed since); its measured height otherwise.
    std::vector<int> measured_;
    std::set<int> pendingRows_;
    std::optional<ScrollTarget> pendingTarget_;
    std::optional<Anchor> pendingAnchor_;
    bool passScheduled_ = false;
    quint64 generation_ = 0;
    int passCount_ = 0;
    QList<int> lastMeasured_;
    std::optional<qsizetype> fadingIn_;
    std::optional<qsizetype> fadingOut_;
    std::optional<qsizetype> currentTurn_;
    bool keyboardFocus_ = false;
    std::optional<TextSelection> selection_;
    bool selecting_ = false;
};

} // namespace corvel
