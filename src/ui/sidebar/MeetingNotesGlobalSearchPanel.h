#pragma once

#include "foundation/CancellationToken.h"
#include "meetingnotes/MeetingNotesGlobalSearchIndex.h"
#include "meetingnotes/SettingsCategory.h"
#include "notes/MeetingNoteItem.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QThreadPool;
class QVBoxLayout;

namespace corvel {

class GlobalSearchResultRow;
class SidebarIconButton;
class UserDefaults;

// The window's floating search: one field over the notes and the settings pages. A blank query offers
// the six most recent notes and every settings page; a query lists the notes whose text holds every
// word (matched on a worker pool, at most twenty, the newest query winning) and the matching settings
// pages. Return in the field opens the first result, waiting for the answer of the query typed when it
// was pressed; Down takes the keys to the results, where Up and Down move from row to row and Return
// opens the row they are on. Tab and Shift+Tab go round the field, its clear button and the current row
// without leaving the panel; Escape asks to close. The panel only reports choices: its host closes it.
// Main thread.
class MeetingNotesGlobalSearchPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 560;

    MeetingNotesGlobalSearchPanel(const UserDefaults& defaults, QThreadPool& pool, QWidget* parent = nullptr);
    ~MeetingNotesGlobalSearchPanel() override;

    // The candidates and their searchable text by note key; the current query is matched again.
    void setNotes(const QList<MeetingNoteItem>& notes, const QHash<QString, QString>& indexedContent);

    QLineEdit* field() const { return field_; }
    const QList<MeetingNoteItem>& listedNotes() const { return listedNotes_; }
    const QList<MeetingNotesSettingsSearchResult>& listedSettings() const { return listedSettings_; }
    // The result rows shown, the notes' first, in the order the arrows walk them.
    const QList<GlobalSearchResultRow*>& rows() const { return rows_; }
    // The row Tab reaches: the one the keys were last on, else the first; null without results.
    GlobalSearchResultRow* currentRow() const;
    // The query the listed notes answer.
    const QString& answeredQuery() const { return answeredQuery_; }

Q_SIGNALS:
    // The listed results changed (after an answer arrived or the query emptied).
    void resultsShown();
    // A note or a settings page was chosen; Escape asked to close.
    void noteChosen(const MeetingNoteItem& note);
    void settingsChosen(SettingsCategory category);
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void queryChanged(const QString& query);
    void startSearch();
    void showNotes(quint64 generation, const QString& query, const QList<MeetingNoteItem>& notes);
    void rebuildResults();
    GlobalSearchResultRow* addRow(const QString& symbol, bool accentTile, const QString& title,
                                  const QString& subtitle, const QString& trailingSymbol);
    bool arrowKey(QObject* watched, const QKeyEvent& key);
    void focusRow(int index, Qt::FocusReason reason);
    void openFirstResult();
    QList<QWidget*> takeResults();
    QString localized(const char* key) const;

    const UserDefaults& defaults_;
    QThreadPool& pool_;
    QList<MeetingNoteItem> notes_;
    QHash<QString, QString> indexedContent_;
    QList<MeetingNoteItem> listedNotes_;
    QList<MeetingNotesSettingsSearchResult> listedSettings_;
    QString answeredQuery_;
    quint64 generation_ = 0;
    std::optional<quint64> openWhenAnswered_;
    std::optional<CancellationSource> running_;
    bool hasTrackedCurrentSearch_ = false;

    QLineEdit* field_;
    SidebarIconButton* clear_;
    QLabel* hint_;
    QScrollArea* scroll_;
    QWidget* results_;
    QVBoxLayout* resultsLayout_;
    QList<GlobalSearchResultRow*> rows_;
    QPointer<GlobalSearchResultRow> current_;
};

} // namespace corvel
