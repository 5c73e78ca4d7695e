#pragma once

#include "foundation/AppTelemetrySearchScope.h"
#include "foundation/TaskHandle.h"
#include "notes/TranscriptSearchSegment.h"
#include "notes/TranscriptSearchState.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QShortcut;

namespace corvel {

class AsyncClock;
class CorvelSymbolButton;
class UserDefaults;

// The search above a transcript: a magnifier button (Ctrl+F) that opens a field with a clear button
// (Escape), the position of the selected match among all matches, and previous and next buttons
// (Return steps to the next). It edits a copy of the placing page's search and hands back the whole
// new value on every change; the page paints and scrolls to the matches. A changed content version
// searches again after the content has been still for 0.3 s, and at most 1 s after the first change
// not yet searched. Counts one "meeting_search_used" per search. Main thread.
class TranscriptSearchBar : public QWidget {
    Q_OBJECT

public:
    using MakeSegments = std::function<QList<TranscriptSearchSegment>()>;

    static constexpr double kRefreshQuietSeconds = 0.3;
    static constexpr double kRefreshMaxDelaySeconds = 1.0;

    // The value it is built with counts as already searched. `clock` and `defaults` outlive the bar.
    TranscriptSearchBar(const TranscriptSearchState& state, qint64 contentVersion,
                        AppTelemetrySearchScope scope, MakeSegments makeSegments, const AsyncClock& clock,
                        const UserDefaults& defaults, QWidget* parent = nullptr);
    ~TranscriptSearchBar() override;

    const TranscriptSearchState& state() const { return state_; }
    // The page replaced its search (another note): a text the bar has not seen is searched afresh and
    // starts a new search for the usage count.
    void setState(const TranscriptSearchState& state);
    // Searches the changed content again, delayed and coalesced; the same version changes nothing.
    void setContentVersion(qint64 version);
    qint64 contentVersion() const { return contentVersion_; }
    void setMakeSegments(MakeSegments makeSegments) { makeSegments_ = std::move(makeSegments); }

    void focusSearch();
    void clearSearch();
    void selectNextMatch();
    void selectPreviousMatch();

    // What the status shows; nothing while no query is searched.
    std::optional<QString> statusText() const;
    bool showsField() const;

    QLineEdit* field() const { return field_; }
    QWidget* fieldFrame() const { return fieldFrame_; }
    CorvelSymbolButton* searchButton() const { return searchButton_; }
    CorvelSymbolButton* previousButton() const { return previousButton_; }
    CorvelSymbolButton* nextButton() const { return nextButton_; }
    CorvelSymbolButton* clearButton() const { return clearButton_; }
    QLabel* statusLabel() const { return status_; }

Q_SIGNALS:
    void stateChanged(const corvel::TranscriptSearchState& state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void runTextChange();
    void recordSearchIfNeeded(const QString& text);
    void step(bool forward);
    void startRefresh();
    QCoro::Task<void> refreshAfterQuiet(CancellationToken token);
    void publish();
    void sync();

    TranscriptSearchState state_;
    qint64 contentVersion_;
    AppTelemetrySearchScope scope_;
    MakeSegments makeSegments_;
    const AsyncClock* clock_;
    const UserDefaults* defaults_;
    QString lastSeenText_;
    bool hasTrackedCurrentSearch_ = false;
    std::optional<std::chrono::nanoseconds> unsearchedSince_;
    TaskHandle<void> refresh_;

    QLabel* status_;
    CorvelSymbolButton* previousButton_;
    CorvelSymbolButton* nextButton_;
    QWidget* fieldFrame_;
    QLineEdit* field_;
    CorvelSymbolButton* clearButton_;
    CorvelSymbolButton* searchButton_;
    QShortcut* findShortcut_;
    QShortcut* escapeShortcut_;
};

} // namespace corvel
