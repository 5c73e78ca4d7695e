#pragma once

#include "assistant/SummaryEvidenceTarget.h"
#include "notes/MeetingNoteDetail.h"
#include "notes/TranscriptSearchFolding.h"
#include "notes/TranscriptSearchState.h"
#include "ui/detail/MeetingDetailTabSwitch.h"
#include "ui/detail/MeetingNoteDetailEnvironment.h"
#include "ui/detail/TranscriptContentView.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class MeetingDetailInlineAction;
class MeetingNoteAudioPlayer;
class MeetingNotesBackButton;
class TranscriptAudioPlayerView;
class TranscriptSearchBar;

// A saved note's transcript tab: a row with the tab switch, the back button, the search bar and the
// copy action; the speaker transcript with the search's matches and the playing turn highlighted; the
// note's audio player bar. It owns the search; a note shown in its place starts with an empty one, and
// a refreshed note whose transcript changed is searched again. Main thread.
class TranscriptTabView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kControlsBottomMargin = 10;
    static constexpr int kPlayerTopMargin = 12;

    // `player` and the environment's collaborators outlive the tab. The copy button exists only with
    // `onCopyTranscript`, the back button only with `onBackToSummary`; `onSelectedTabChange` receives
    // the tab the user picks in the switch (shown only with two tabs or more). `speakerOrder` may be
    // null (the tab then numbers its speakers itself).
    TranscriptTabView(const MeetingNoteDetail& detail, MeetingNoteAudioPlayer& player,
                      const std::optional<SummaryEvidenceTarget>& evidenceTarget,
                      std::function<void()> onCopyTranscript, const QList<MeetingNoteDetailTab>& tabs,
                      MeetingNoteDetailTab selectedTab,
                      std::function<void(MeetingNoteDetailTab)> onSelectedTabChange,
                      std::function<void()> onBackToSummary,
                      std::optional<MeetingDetailTabIndicator> summaryIndicator,
                      const TranscriptSearchState& search, const MeetingNoteDetailEnvironment& environment,
                      QWidget* parent = nullptr,
                      std::shared_ptr<TranscriptContentView::SpeakerOrderMemo> speakerOrder = nullptr);
    ~TranscriptTabView() override;

    // The note again (a refresh) or another note: another note empties the search, a changed
    // transcript of the same note is searched again.
    void setDetail(const MeetingNoteDetail& detail);
    void setEvidenceTarget(const std::optional<SummaryEvidenceTarget>& target);
    void setSummaryIndicator(std::optional<MeetingDetailTabIndicator> indicator);
    void setSelectedTab(MeetingNoteDetailTab tab);

    const MeetingNoteDetail& detail() const { return detail_; }
    const TranscriptSearchState& search() const { return search_; }
    std::optional<qsizetype> activeTurnIndex() const { return activeTurn_; }
    // Grows whenever the searchable transcript changes.
    qint64 contentVersion() const { return contentVersion_; }

    TranscriptSearchBar* searchBar() const { return searchBar_; }
    TranscriptContentView* content() const { return content_; }
    TranscriptAudioPlayerView* playerBar() const { return playerBar_; }
    MeetingDetailTabSwitch* tabSwitch() const { return tabSwitch_; }
    MeetingNotesBackButton* backButton() const { return backButton_; }
    MeetingDetailInlineAction* copyButton() const { return copyButton_; }

private:
    std::optional<qsizetype> computeActiveTurn() const;
    void onPlayerPublished();
    void onSearchChanged(const TranscriptSearchState& search);
    void pushContent();

    MeetingNoteDetail detail_;
    MeetingNoteAudioPlayer* player_;
    std::optional<SummaryEvidenceTarget> evidenceTarget_;
    TranscriptSearchState search_;
    qint64 contentVersion_ = 0;
    std::optional<qsizetype> activeTurn_;
    bool seekable_ = false;
    TranscriptSearchFoldCache foldCache_;

    MeetingDetailTabSwitch* tabSwitch_ = nullptr;
    MeetingNotesBackButton* backButton_ = nullptr;
    TranscriptSearchBar* searchBar_;
    MeetingDetailInlineAction* copyButton_ = nullptr;
    TranscriptContentView* content_;
    TranscriptAudioPlayerView* playerBar_;
};

} // namespace corvel
