#pragma once

#include "notes/MeetingNotesScope.h"
#include "ui/detail/MeetingNoteDetailEnvironment.h"
#include "ui/detail/SummaryTabView.h"
#include "ui/detail/TranscriptContentView.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace corvel {

class MeetingNotesNavigator;
class MeetingNotesWindowSession;
class TranscriptTabView;
struct MeetingNotesWindowEnvironment;
struct MeetingNoteDetail;

// The tab content of a loaded note in the notes window: the summary tab or the transcript tab,
// whichever the notes view model has selected, built from the selected detail and the window's models.
// Switching tabs replaces one tab by the other, so the tab left behind starts afresh when it comes
// back (the transcript's search with it). A refreshed or another note goes into the tab shown, which
// keeps the search for the same note. An evidence link of the summary opens the transcript at its
// moment and plays from there through the window. Main thread.
class MeetingNoteDetailContent : public QWidget {
    Q_OBJECT

public:
    // The note comes from `session`, the transcript moment a link asked for from `navigator`, the
    // models it follows and the tabs' record from `environment`; all three outlive the content.
    MeetingNoteDetailContent(MeetingNotesWindowSession& session, MeetingNotesNavigator& navigator,
                             const MeetingNotesWindowEnvironment& environment, QWidget* parent = nullptr);
    ~MeetingNoteDetailContent() override;

    // The tab shown; null for the other one, and both while no note is loaded.
    SummaryTabView* summaryTab() const { return summary_; }
    TranscriptTabView* transcriptTab() const { return transcript_; }

    // The tabs scroll their own text: the content takes whatever height the header above leaves,
    // however its cards would wrap.
    bool hasHeightForWidth() const override { return false; }

    // What the summary tab of `detail` shows and where its actions go, read from the window now.
    SummaryTabView::Inputs summaryInputs(const MeetingNoteDetail& detail) const;

private:
    // What a transcript tab is built with and cannot change later.
    struct TranscriptShape {
        QList<MeetingNoteDetailTab> tabs;
        bool copies = false;
        friend bool operator==(const TranscriptShape&, const TranscriptShape&) = default;
    };

    void refresh(bool detailChanged);
    void rebuild();
    void showSummary(const MeetingNoteDetail& detail);
    void showTranscript(const MeetingNoteDetail& detail, bool detailChanged);
    TranscriptShape transcriptShape(const MeetingNoteDetail& detail) const;
    // Takes a tab out now; it goes at the next turn of the event loop, since the click that replaced
    // it may still be inside it.
    void retire(QWidget* tab);

    MeetingNotesWindowSession& session_;
    MeetingNotesNavigator& navigator_;
    const MeetingNotesWindowEnvironment& environment_;
    // What the tabs are built with, taken from `environment_` once.
    const MeetingNoteDetailEnvironment tabEnvironment_;
    QVBoxLayout* layout_;
    SummaryTabView* summary_ = nullptr;
    // The summary's last reading, kept across the summary tabs built one after another.
    std::shared_ptr<SummaryTabView::Memo> summaryMemo_ = std::make_shared<SummaryTabView::Memo>();
    TranscriptTabView* transcript_ = nullptr;
    // The speakers of the last transcript numbered, kept across the transcript tabs built one after
    // another.
    std::shared_ptr<TranscriptContentView::SpeakerOrderMemo> speakerOrder_ =
        std::make_shared<TranscriptContentView::SpeakerOrderMemo>();
    TranscriptShape transcriptShape_;
};

} // namespace corvel
