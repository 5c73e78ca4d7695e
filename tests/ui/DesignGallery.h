#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

namespace corvel {
class AppUpdater;
class AsyncClock;
class CorvelButton;
class DesktopReduceMotion;
class MeetingDetectionApplicationResolver;
class LegalConsentSentence;
class ExternalURLOpener;
class MeetingNoteTextView;
class RecordingStopNoticeBanner;
class RichMarkdownContentView;
class SelectableSummaryTextView;
class UpdateRequiredView;
class UserDefaults;
} // namespace corvel

namespace corvel::test {

// Every design-system component on one canvas window, for screenshots and appearance switches.
class DesignGallery : public QWidget {
public:
    DesignGallery(const UserDefaults& defaults, ExternalURLOpener& opener, QWidget* parent = nullptr);

    CorvelButton* primaryButton() const { return primary_; }
    // A point inside the primary button's fill, away from its label and corners, in gallery coordinates.
    QPoint primaryFillPoint() const;
    // A point of bare canvas.
    QPoint canvasPoint() const { return {width() - 3, height() - 3}; }
    LegalConsentSentence* consentSentence() const { return consent_; }

private:
    CorvelButton* primary_ = nullptr;
    LegalConsentSentence* consent_ = nullptr;
};

// The views several windows share, on one canvas window: a long summary, an assistant answer that
// streams in, a note text with search highlights, the recording banners and the update-required page.
class SharedViewsGallery : public QWidget {
public:
    static constexpr int kSummaryBlocks = 200;
    static constexpr int kAnswerSteps = 6;
    static constexpr int kNoteMatches = 3;

    SharedViewsGallery(const UserDefaults& defaults, ExternalURLOpener& opener, AppUpdater& updater,
                       const DesktopReduceMotion& motion, QWidget* parent = nullptr);

    // Markdown of `kSummaryBlocks` blocks of every kind.
    static QString summaryMarkdown();
    static QString answerMarkdown();

    // Shows the next step of the answer, as a stream delivers it; false once it is whole.
    bool streamAnswer();

    SelectableSummaryTextView* summary() const { return summary_; }
    RichMarkdownContentView* answer() const { return answer_; }
    MeetingNoteTextView* note() const { return note_; }
    RecordingStopNoticeBanner* stopBanner() const { return stopBanner_; }
    // The recording-stop, silence and transient banners, top to bottom.
    const QList<QWidget*>& banners() const { return banners_; }
    UpdateRequiredView* updatePage() const { return updatePage_; }

private:
    SelectableSummaryTextView* summary_ = nullptr;
    RichMarkdownContentView* answer_ = nullptr;
    int answerStep_ = 0;
    MeetingNoteTextView* note_ = nullptr;
    RecordingStopNoticeBanner* stopBanner_ = nullptr;
    QList<QWidget*> banners_;
    UpdateRequiredView* updatePage_ = nullptr;
};

// The small views the windows share, on one canvas window: the auth banners in their tones, account
// avatars, back buttons, pending-meeting badges and marks, meeting app tiles, a note's drag preview, a
// copy button with its confirmation, and the loading skeletons.
class SmallSharedViewsGallery : public QWidget {
public:
    SmallSharedViewsGallery(const UserDefaults& defaults, const DesktopReduceMotion& motion,
                            const AsyncClock& clock, const MeetingDetectionApplicationResolver& resolver,
                            QWidget* parent = nullptr);

    // Every view of the gallery, for checks that each drew something.
    const QList<QWidget*>& views() const { return views_; }
    QAbstractButton* copyButton() const { return copyButton_; }

private:
    template <typename View>
    View* add(View* view) {
        views_ << view;
        return view;
    }

    QList<QWidget*> views_;
    QAbstractButton* copyButton_ = nullptr;
};

} // namespace corvel::test
