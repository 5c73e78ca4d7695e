/*
 * Builds three gallery widgets that show the design controls and the shared views side by side
 * with fixed sample content. Each constructor fills its layouts in one go and ends with a fixed
 * size, and it keeps pointers to the few children that are needed later. In SharedViewsGallery the
 * sample texts come from small generators, and streamAnswer() replays an answer arriving piece by
 * piece: each call parses a longer part of the same text into the answer view. The constructor
 * takes the first of these steps itself, so the answer view must exist by then.
 */
#include "DesignGallery.h"

#include "ui/design/AppearanceOptionCard.h"
#include "ui/design/CorvelBodyText.h"
#include "ui/design/CorvelBrandLockup.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelCard.h"
#include "ui/design/CorvelIconButton.h"
#include "ui/design/CorvelPillButton.h"
#include "ui/design/CorvelProductIcon.h"
#include "ui/design/CorvelReadingColumnTextView.h"
#include "ui/design/CorvelScrollEdgeFades.h"
#include "ui/design/CorvelSectionLabel.h"
#include "ui/design/CorvelStatusPill.h"
#include "ui/design/CorvelSwitch.h"
#include "ui/design/CorvelTextField.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/GoogleLogo.h"
#include "ui/design/RichMarkdownContentView.h"
#include "ui/design/SelectableSummaryTextView.h"
#include "ui/design/TransientNoticeBanner.h"
#include "ui/shared/AccountAvatar.h"
#include "ui/shared/AuthBanner.h"
#include "ui/shared/CopyConfirmation.h"
#include "ui/shared/CopyConfirmationIcon.h"
#include "ui/shared/LegalConsentSentence.h"
#include "ui/shared/LegalLinksView.h"
#include "ui/shared/MeetingDetectionAppIcon.h"
#include "ui/shared/MeetingNoteDetailSkeleton.h"
#include "ui/shared/MeetingNoteDragPreview.h"
#include "ui/shared/MeetingNoteTextView.h"
#include "ui/shared/MeetingNotesBackButton.h"
#include "ui/shared/MeetingNotesSkeleton.h"
#include "ui/shared/PendingMeetingStateBadge.h"
#include "ui/shared/PendingMeetingStateMark.h"
#include "ui/shared/PendingMeetingStatusPresentation.h"
#include "ui/shared/RecordingStopNoticeBanner.h"
#include "ui/shared/SilenceWarningBanner.h"
#include "ui/shared/UpdateRequiredView.h"

#include "assistant/SummaryMarkdownFormatter.h"
#include "detection/pending/PendingMeeting.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace corvel::test {

// Children are created without a parent, because adding them to a layout that belongs to this
// widget reparents them to it. The nested row layouts join in the same way through addLayout, so
// nothing here needs deleting by hand.
DesignGallery::DesignGallery(const UserDefaults& defaults, ExternalURLOpener& opener, QWidget* parent)
    : QWidget(parent) {
    corvelWindowSurface(this, CorvelTheme::Role::canvas);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    column->addWidget(new CorvelBrandLockup(28, defaults));
    auto* title = new QLabel(QStringLiteral("Design gallery"));
    corvelText(title, CorvelTextRole::pageTitle);
    column->addWidget(title);
    column->addWidget(
        new CorvelSectionLabel(QStringLiteral("Buttons"),
                               new CorvelButton(QStringLiteral("Action"), CorvelButtonVariant::ghost, true)));

    auto* buttons = new QHBoxLayout;
    // Kept as a member because primaryFillPoint() works out its point from this button's geometry.
    primary_ = new CorvelButton(QStringLiteral("Primary"), CorvelButtonVariant::primary);
    buttons->addWidget(primary_);
    buttons->addWidget(new CorvelButton(QStringLiteral("Secondary"), CorvelButtonVariant::secondary));
    buttons->addWidget(new CorvelButton(QStringLiteral("Ghost"), CorvelButtonVariant::ghost));
    buttons->addWidget(new CorvelButton(QStringLiteral("Delete"), CorvelButtonVariant::danger));
    auto* disabled = new CorvelButton(QStringLiteral("Disabled"), CorvelButtonVariant::primary, true);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    auto* selected = new CorvelIconButton(CorvelIconButton::symbolGlyph(QStringLiteral("xmark")));
    selected->setSelected(true);
    buttons->addWidget(selected);
    buttons->addWidget(new CorvelIconButton(CorvelIconButton::symbolGlyph(QStringLiteral("ellipsis"))));
    for (const bool on : {true, false}) {
        auto* toggle = new CorvelSwitch;
        toggle->setChecked(on);
        // The two switches differ in nothing but their state, so each gets an accessible name by
        // which it can be told apart.
        toggle->setAccessibleName(on ? QStringLiteral("Switch on") : QStringLiteral("Switch off"));
        buttons->addWidget(toggle);
    }
    // The stretch takes up the spare width, which keeps the controls together at the left. The
    // status row below ends the same way.
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* pills = new QHBoxLayout;
    pills->addWidget(new CorvelPillButton(QStringLiteral("Continue"), CorvelPillButton::Variant::primary));
    pills->addWidget(
        new CorvelPillButton(QStringLiteral("Continue with Google"), CorvelPillButton::Variant::secondary));
    column->addLayout(pills);

    auto* fields = new QHBoxLayout;
    auto* regular = new CorvelTextField(CorvelTextField::Size::regular);
    // One field shows its placeholder and the other holds text, so both looks of a field appear.
    regular->lineEdit()->setPlaceholderText(QStringLiteral("Search"));
    fields->addWidget(regular);
    auto* large = new CorvelTextField(CorvelTextField::Size::large);
    large->lineEdit()->setText(QStringLiteral("name@example.com"));
    fields->addWidget(large);
    column->addLayout(fields);

    auto* statuses = new QHBoxLayout;
    statuses->addWidget(new CorvelStatusPill(QStringLiteral("Recording"), QStringLiteral("record.circle"),
                                             CorvelTheme::Role::error));
    statuses->addWidget(new CorvelStatusPill(QStringLiteral("Quota"), QString(), CorvelTheme::Role::warning));
    statuses->addWidget(new CorvelStatusPill(QStringLiteral("Synced"), QStringLiteral("checkmark.circle"),
                                             CorvelTheme::Role::success));
    statuses->addWidget(new GoogleLogo(16));
    statuses->addStretch(1);
    column->addLayout(statuses);

    auto* icons = new QGridLayout;
    int index = 0;
    for (const CorvelProductIconName name : allProductIconNames()) {
        // Fills rows of 14 from left to right: icon 13 ends row 0, icon 14 starts row 1, and icon
        // 30 lands in row 2, column 2. New product icons find their place without a change here.
        icons->addWidget(new CorvelProductIcon(name, 20, CorvelTheme::Role::text), index / 14, index % 14);
        ++index;
    }
    column->addLayout(icons);

    auto* cards = new QHBoxLayout;
    for (const AppAppearance appearance : allAppAppearances()) {
        // The second argument is true for the system appearance and false for the others, so a
        // chosen card stands next to cards that are not chosen.
        cards->addWidget(new AppearanceOptionCard(appearance, appearance == AppAppearance::system,
                                                  AppearanceOptionCard::Size::regular, defaults));
    }
    auto* card = new CorvelCard(12, CorvelTheme::Role::surfaceRaised, 10);
    card->setContent(
        new CorvelBodyText(QStringLiteral("Body text wraps with four points between its lines, in the "
                                          "body colour, inside a raised card.")));
    // The stretch factor of 1 gives this card the row's spare width, as the option cards before it
    // have none. The body text then has a wide line to wrap in.
    cards->addWidget(card, 1);
    column->addLayout(cards);

    auto* reading = new CorvelReadingColumnTextView;
    // Thirty lines are far more than fit in the minimum height of 90 set below, so the view has
    // text to scroll under its edge fades.
    reading->setPlainText(
        QStringLiteral("A reading column keeps its lines at most 720 wide.\n").repeated(30));
    reading->setMinimumHeight(90);
    // The fades use the same role as the window surface set at the top. With another role the
    // edges would end in a visible band instead of running into the background.
    corvelScrollEdgeFades(reading, CorvelTheme::Role::canvas);
    column->addWidget(reading);
    column->addWidget(new LegalLinksView(CorvelTypography::text(12, QFont::Normal), false, opener, defaults));
    consent_ = new LegalConsentSentence(opener, defaults);
    column->addWidget(consent_);
    resize(820, 760);
}

// Gives a point in the gallery's own coordinates, 4 pixels in from the primary button's left edge
// and halfway down, so beside the centred label and on the fill. For a button 36 high that is (4,
// 18) before mapping. The layout must have run first, since the button has no final position or
// height until then.
QPoint DesignGallery::primaryFillPoint() const {
    return primary_->mapTo(this, QPoint(4, primary_->height() / 2));
}

namespace {

// A transcript in which "budget" occurs `SharedViewsGallery::kNoteMatches` times.
QString noteText() {
    QString text;
    for (int line = 0; line < 12; ++line) {
        text += line % 4 == 1 ? QStringLiteral("Ann: the budget for quarter %1 stays as planned.\n").arg(line)
                              : QStringLiteral("Ben: we go through item %1 of the agenda next.\n").arg(line);
    }
    return text;
}

QList<TranscriptSearchMatch> noteMatches(const QString& text) {
    QList<TranscriptSearchMatch> matches;
    const QString word = QStringLiteral("budget");
    // indexOf returns -1 when nothing is left, which ends the loop. Going on from at + 1 finds
    // each occurrence once, as the word cannot overlap itself.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        TranscriptSearchMatch match;
        match.segmentID = QStringLiteral("gallery");
        // Read before the append, so the matches are numbered 0, 1, 2.
        match.matchIndex = matches.size();
        match.location = at;
        match.length = word.size();
        matches.append(match);
    }
    return matches;
}

} // namespace

SharedViewsGallery::SharedViewsGallery(const UserDefaults& defaults, ExternalURLOpener& opener,
                                       AppUpdater& updater, const DesktopReduceMotion& motion,
                                       QWidget* parent)
    : QWidget(parent) {
    corvelWindowSurface(this, CorvelTheme::Role::canvas);
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(16);

    summary_ = new SelectableSummaryTextView(&opener);
    // The Markdown is parsed into blocks here, because the view takes blocks and not text. The
    // fixed name identifies this summary to the view.
    summary_->setSummary(QStringLiteral("gallery-summary"),
                         SummaryMarkdownFormatter::parseBlocks(summaryMarkdown()));
    corvelScrollEdgeFades(summary_, CorvelTheme::Role::canvas);
    columns->addWidget(summary_, 1);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(16);
    answer_ = new RichMarkdownContentView(RichMarkdownPresentationStyle::assistant, &opener);
    middle->addWidget(answer_);
    MeetingNoteTextView::Inputs inputs;
    inputs.markdown = noteText();
    // The matches must be computed from the very text the view receives, since their locations are
    // offsets into it.
    inputs.searchMatches = noteMatches(inputs.markdown);
    // Selects the second match, so a selected one stands between two that are not. value() returns
    // a default match when the index is out of range, where at() would stop the program.
    inputs.selectedSearchMatchID = inputs.searchMatches.value(1).id();
    note_ = new MeetingNoteTextView(inputs);
    middle->addWidget(note_, 1);
    columns->addLayout(middle, 1);

    auto* banners = new QVBoxLayout;
    banners->setSpacing(10);
    stopBanner_ = new RecordingStopNoticeBanner(
        RecordingStopNotice{RecordingStopReason::sessionMaximum(2 * 3600)}, defaults);
    // The stop banner is held twice, by its own pointer and as the first entry of this list; both
    // mean the same widget. The loop below lays the banners out in the order given here.
    banners_ = {stopBanner_, new SilenceWarningBanner(defaults),
                new TransientNoticeBanner(QStringLiteral("The note was saved."), motion)};
    for (QWidget* banner : std::as_const(banners_)) {
        banners->addWidget(banner);
    }
    banners->addStretch(1);
    columns->addLayout(banners, 1);
    // The requirement names 2.4 and the version passed beside it is the older 2.3.1, a pair for
    // which an update really is due.
    updatePage_ = new UpdateRequiredView(
        UpdateRequirement{UpdateRequirementSource::refused, AppVersion::parse(QStringLiteral("2.4"))},
        AppVersion::parse(QStringLiteral("2.3.1")), QUrl(QStringLiteral("https://corvel.example/download")),
        updater, opener, QUrl(QStringLiteral("https://api.corvel.example")), defaults);
    columns->addWidget(updatePage_, 1);

    // Shows the first part of the answer at once, so the view is not blank when the gallery
    // appears. Later calls from outside carry on from this step.
    streamAnswer();
    // Within the 1280 x 800 screen of the test X server.
    resize(1240, 780);
}

// Builds the long summary topic by topic, giving the same text on every call. The division drops a
// remainder: 52 blocks would give 10 topics and so 50 blocks.
QString SharedViewsGallery::summaryMarkdown() {
    QString out;
    // Five blocks a topic.
    for (int topic = 1; topic <= kSummaryBlocks / 5; ++topic) {
        out += QStringLiteral("## Topic %1\n\n").arg(topic);
        // Each arg() fills the lowest marker still left, so the order of the calls matters: the
        // topic goes into both places marked %1, then the padded minute, then the link's time.
        // Topic 3 reads "at 12:03" with t=93. The remainder keeps the minute below 60, so topic 61
        // shows 12:01 again.
        out +=
            QStringLiteral("The team agreed on **item %1** after *some* debate, see `plan.md`, "
                           "[at 12:%2](corvel://transcript?t=%3) and [the notes](https://corvel.example/%1)."
                           "\n\n")
                .arg(topic)
                .arg(topic % 60, 2, 10, QLatin1Char('0'))
                .arg(topic * 31);
        out += QStringLiteral("- Send the quote\n- Loop in finance\n\n");
        // The fourth block changes with the topic, so the kinds take turns: topic 1 has a task
        // list, topic 2 a code block, topic 3 a numbered list, and topic 4 a task list again.
        switch (topic % 3) {
        case 0:
            out += QStringLiteral("1. Collect the numbers\n2. Draft the memo\n\n");
            break;
        case 1:
            out += QStringLiteral("- [x] Agenda shared\n- [ ] Minutes approved\n\n");
            break;
        default:
            out += QStringLiteral("```\nlaunch: week %1\n```\n\n").arg(topic);
            break;
        }
        out += QStringLiteral("> Not before the review of topic %1.\n\n").arg(topic);
    }
    return out;
}

// Holds one block of each kind the summary uses, in a text short enough to stream. It must be the
// same on every call, because streamAnswer() cuts a longer part from it each time and the parts
// have to continue one another.
QString SharedViewsGallery::answerMarkdown() {
    return QStringLiteral("## Decisions\n\n"
                          "The team agreed to **ship the beta** on Friday, as "
                          "[Ann said](corvel://transcript?t=42).\n\n"
                          "- Send the quote to *finance*\n- Book the review room\n\n"
                          "1. Collect the numbers\n2. Draft the memo\n\n"
                          "- [x] Agenda shared\n- [ ] Minutes approved\n\n"
                          "```\nlaunch: friday\n```\n\n"
                          "> Not before the review is done.\n");
}

// Moves the answer one step on and returns true, or returns false and leaves the view alone once
// all the steps are done, so a caller can loop until false. Each step parses again from the
// beginning, and a cut may fall inside a link or an open code fence, just as in an answer that is
// still arriving.
bool SharedViewsGallery::streamAnswer() {
    if (answerStep_ >= kAnswerSteps) {
        return false;
    }
    ++answerStep_;
    const QString whole = answerMarkdown();
    // Multiplying before dividing matters in whole numbers: step 3 of 10 over 300 characters gives
    // 900 / 10 = 90, while 3 / 10 first would give 0. At the last step the factors cancel and the
    // whole text is shown.
    answer_->setBlocks(
        SummaryMarkdownFormatter::parseBlocks(whole.left(whole.size() * answerStep_ / kAnswerSteps)));
    return true;
}

// Nearly every view passes through add(), which hands back the same widget with its own type. That
// lets a call sit inside addWidget() and lets the copy icon below still be used as one.
SmallSharedViewsGallery::SmallSharedViewsGallery(const UserDefaults& defaults,
                                                 const DesktopReduceMotion& motion, const AsyncClock& clock,
                                                 const MeetingDetectionApplicationResolver& resolver,
                                                 QWidget* parent)
    : QWidget(parent) {
    corvelWindowSurface(this, CorvelTheme::Role::canvas);
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(24);

    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    left->addWidget(
        add(new AuthBanner(QStringLiteral("The e-mail address or the password is not right. Check both and "
                                          "try again."),
                           AuthBanner::Tone::error)));
    left->addWidget(
        add(new AuthBanner(QStringLiteral("Less than five minutes of recording time are left this month."),
                           AuthBanner::Tone::warning)));
    left->addWidget(
        add(new AuthBanner(QStringLiteral("You were signed out on this computer."), AuthBanner::Tone::info)));

    auto* people = new QHBoxLayout;
    people->setSpacing(12);
    people->addWidget(add(new AccountAvatar(QStringLiteral("ann@example.com"), 28)));
    people->addWidget(add(new AccountAvatar(QStringLiteral("ben@example.com"), 44)));
    people->addWidget(add(new MeetingNotesBackButton(QString(), QStringLiteral("Back"))));
    people->addWidget(
        add(new MeetingNotesBackButton(QStringLiteral("Meetings"), QStringLiteral("Back to meetings"))));
    people->addStretch(1);
    left->addLayout(people);

    auto* badges = new QGridLayout;
    badges->setHorizontalSpacing(10);
    badges->setVerticalSpacing(8);
    // The failed state is listed twice because the flag beside it, for a recording without speech,
    // is passed on to the presentation as well. A new state needs one more entry and gets its own
    // row.
    const std::pair<PendingMeetingState, bool> states[] = {
        {PendingMeetingState::recording, false},  {PendingMeetingState::recordingElsewhere, false},
        {PendingMeetingState::recovering, false}, {PendingMeetingState::awaitingServerNote, false},
        {PendingMeetingState::failed, false},     {PendingMeetingState::failed, true},
    };
    int row = 0;
    for (const auto& [state, noSpeech] : states) {
        PendingMeeting meeting;
        meeting.state = state;
        meeting.isNoSpeech = noSpeech;
        // The three widgets of a row share one presentation, made from a meeting in which just the
        // state and the flag are set, so a row shows one status in three forms.
        const PendingMeetingStatusPresentation status =
            PendingMeetingStatusPresentation::of(meeting, defaults);
        // The left alignment keeps this badge at its own width. The one in the next column has no
        // alignment and so fills its cell.
        badges->addWidget(add(new PendingMeetingStateBadge(status, true)), row, 0, Qt::AlignLeft);
        badges->addWidget(add(new PendingMeetingStateBadge(status, false)), row, 1);
        badges->addWidget(add(new PendingMeetingStateMark(status)), row, 2);
        ++row;
    }
    // Nothing is placed in column 3; it takes the spare width, so the three filled columns stay
    // close together at the left.
    badges->setColumnStretch(3, 1);
    left->addLayout(badges);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    const MeetingDetectionApp zoom{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"),
                                   MeetingDetectionAppKind::meeting};
    const MeetingDetectionApp chrome{QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome"),
                                     MeetingDetectionAppKind::browser};
    // Each app appears at 52 and at 20, which shows the icon of a meeting app and of a browser
    // both large and small.
    for (const MeetingDetectionApp& app : {zoom, chrome}) {
        tiles->addWidget(add(new MeetingDetectionAppIcon(app, 52, &resolver)));
        tiles->addWidget(add(new MeetingDetectionAppIcon(app, 20, &resolver)));
    }
    tiles->addWidget(
        add(new MeetingNoteDragPreview(QStringLiteral("Quarterly planning with the product group"))));
    tiles->addStretch(1);
    left->addLayout(tiles);

    auto* copyRow = new QHBoxLayout;
    copyRow->setSpacing(6);
    auto* copy = new CorvelButton(QStringLiteral("Copy transcript"), CorvelButtonVariant::secondary);
    copyButton_ = copy;
    // The button must exist first, as the confirmation is built around it. The icon then follows
    // the confirmation before the click is connected, so no confirmation can happen that the icon
    // has not been told to follow.
    auto* confirmation = new CopyConfirmation(copy, clock, nullptr, defaults);
    auto* icon = add(
        new CopyConfirmationIcon(QStringLiteral("doc.on.doc"), CorvelTheme::Role::textMuted, 14, &motion));
    icon->follow(*confirmation);
    // A click goes straight to confirm(), so pressing the button in the gallery plays the
    // confirmation without copying a transcript.
    QObject::connect(copy, &QAbstractButton::clicked, confirmation, &CopyConfirmation::confirm);
    copyRow->addWidget(icon);
    copyRow->addWidget(add(copy));
    copyRow->addStretch(1);
    left->addLayout(copyRow);
    left->addStretch(1);
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(24);
    // The skeletons are given the same motion setting as the copy icon, so the moving parts of
    // this gallery are governed by one object that a test can supply.
    right->addWidget(add(new MeetingNotesSkeleton(4, defaults, &motion)));
    right->addWidget(add(new MeetingNoteDetailSkeleton(defaults, &motion)));
    right->addStretch(1);
    columns->addLayout(right, 1);
    // Within the 1280 x 800 screen of the test X server.
    resize(1100, 720);
}

} // namespace corvel::test
