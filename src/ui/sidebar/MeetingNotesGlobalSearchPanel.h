#pragma once

#include "foundation/CancellationToken.h"
#include "meetingnotes/MeetingNotesGlobalSearchIndex.h"
#include "meetingnotes/SettingsCategory.h"
#include "notes/MeetingNoteItem.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QThreadPool;
class QVBoxLayout;

namespace corvel {

class SidebarIconButton;
class UserDefaults;

// The window's floating search: one field over the notes and the settings pages. A blank query offers
// the six most recent notes and every settings page; a query lists the notes whose text holds every
// word (matched on a worker pool, at most twenty, the newest query winning) and the matching settings
// pages. Return opens the first result, waiting for the answer of the query typed when it was
// pressed; Escape asks to close. The panel only reports choices: its host closes it. Main thread.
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
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void queryChanged(const QString& query);
    void startSearch();
    void showNotes(quint64 generation, const QString& query, const QList<MeetingNoteItem>& notes);
    void rebuildResults();
    void openFirstResult();
    void clearResults();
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
    QWidget* results_;
    QVBoxLayout* resultsLayout_;
};

} // namespace corvel
