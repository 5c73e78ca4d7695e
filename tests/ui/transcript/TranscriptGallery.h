#pragma once

#include <QWidget>

namespace corvel {
class Announcer;
class AsyncClock;
class EditableTitleView;
class MeetingDetailInlineAction;
class MeetingDetailTabSwitch;
class MeetingHeaderControl;
class MeetingNotesBackButton;
class SpeakerTranscriptTable;
class TranscriptContentView;
class UserDefaults;
} // namespace corvel

namespace corvel::test {

// Every control of the note pages and a live 60-turn transcript (a playing turn, search matches, an
// error note, the reader scrolled away so "back to live" shows) beside a transcript without times, on
// one canvas window: for screenshots, the accessibility walk and the keyboard path.
class TranscriptGallery : public QWidget {
public:
    static constexpr int kTurns = 60;
    static constexpr int kActiveTurn = 44;
    static constexpr int kSelectedMatchTurn = 47;

    TranscriptGallery(const UserDefaults& defaults, const AsyncClock& clock, Announcer& announcer,
                      QWidget* parent = nullptr);

    // Scrolls the live transcript up away from its end and waits until "back to live" shows.
    bool leaveTheLiveEnd();

    MeetingDetailTabSwitch* tabSwitch() const { return tabSwitch_; }
    MeetingHeaderControl* headerControl() const { return headerControl_; }
    MeetingNotesBackButton* backButton() const { return backButton_; }
    MeetingDetailInlineAction* copyAction() const { return copyAction_; }
    EditableTitleView* editingTitle() const { return editingTitle_; }
    TranscriptContentView* live() const { return live_; }
    SpeakerTranscriptTable* untimed() const { return untimed_; }

private:
    MeetingDetailTabSwitch* tabSwitch_ = nullptr;
    MeetingHeaderControl* headerControl_ = nullptr;
    MeetingNotesBackButton* backButton_ = nullptr;
    MeetingDetailInlineAction* copyAction_ = nullptr;
    EditableTitleView* editingTitle_ = nullptr;
    TranscriptContentView* live_ = nullptr;
    SpeakerTranscriptTable* untimed_ = nullptr;
};

} // namespace corvel::test
