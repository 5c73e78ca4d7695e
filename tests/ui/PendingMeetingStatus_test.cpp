/*
 * Checks what a pending meeting tells the user, first as data and then as drawn widgets. The first
 * three tests build a PendingMeeting, pass it to a static `of` and compare the answer with the
 * string tables, so they need no window. The last test hands one finished presentation to the
 * badge and the mark, shows them in a host window, and reads sizes, tool tips, accessible names
 * and single pixels in light and dark. Languages come from a UserDefaults object, either the
 * shared English one or one local to the test that changes it.
 */
#include "DesignTestSupport.h"

#include "ui/shared/PendingMeetingLiveTranscriptPresentation.h"
#include "ui/shared/PendingMeetingStateBadge.h"
#include "ui/shared/PendingMeetingStateMark.h"
#include "ui/shared/PendingMeetingStatusPresentation.h"

#include "detection/pending/PendingMeeting.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QAccessible>

using namespace corvel;
using corvel::test::near;

namespace {

using Role = CorvelTheme::Role;
using LiveCase = PendingMeetingLiveTranscriptPresentation::Case;
using TranscriptState = RecordingTranscriptModel::State;

// The transcript it can attach is empty: the live transcript test relies on its presence alone,
// not on any lines in it. The other fields keep their defaults, so two meetings made with the same
// arguments differ only in what a test changes afterwards.
PendingMeeting pendingIn(PendingMeetingState state, bool noSpeech = false, bool hasTranscript = false) {
    PendingMeeting meeting;
    meeting.state = state;
    meeting.isNoSpeech = noSpeech;
    if (hasTranscript) {
        meeting.transcriptContent = PendingMeetingTranscript{};
    }
    return meeting;
}

// One object is shared by the callers, and the language is written again on each call, so it is
// English whenever the reference is handed out. A test that switches the language needs a
// UserDefaults of its own, or a reference taken earlier would change language too.
UserDefaults& englishDefaults() {
    static UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    return defaults;
}

// Goes straight to the English table without reading any defaults, so the expected text does not
// depend on the setting that the presentation under test reads.
QString english(const char* key) {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), AppLanguage::English);
}

} // namespace

// The table holds expected values, with the string key serving both as the lookup key and as the
// trace that names a failing row. The failed state appears twice because the no-speech flag turns
// its warning into a muted notice with another title and symbol.
TEST(PendingMeetingStatusTest, EachStateReadsWithItsOwnTitleSymbolAndTint) {
    struct Case {
        PendingMeetingState state;
        bool noSpeech;
        const char* key;
        const char* symbol;
        Role tint;
    };
    const Case cases[] = {
        {PendingMeetingState::recording, false, "pending_meeting_recording_title", "record.circle.fill",
         Role::error},
        {PendingMeetingState::recordingElsewhere, false, "recording_another_device", "waveform",
         Role::accent},
        {PendingMeetingState::recovering, false, "recording_recovering_title", "arrow.triangle.2.circlepath",
         Role::accent},
        {PendingMeetingState::awaitingServerNote, false, "pending_meeting_awaiting_title",
         "icloud.and.arrow.up", Role::accent},
        {PendingMeetingState::failed, false, "pending_meeting_failed_title", "exclamationmark.triangle.fill",
         Role::warning},
        {PendingMeetingState::failed, true, "pending_meeting_no_speech_title", "waveform.slash",
         Role::textMuted},
        // No speech changes only a failed meeting.
        {PendingMeetingState::awaitingServerNote, true, "pending_meeting_awaiting_title",
         "icloud.and.arrow.up", Role::accent},
        {PendingMeetingState::recording, true, "pending_meeting_recording_title", "record.circle.fill",
         Role::error},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.key);
        const PendingMeetingStatusPresentation status =
            PendingMeetingStatusPresentation::of(pendingIn(row.state, row.noSpeech), englishDefaults());
        EXPECT_EQ(status.title, english(row.key));
        // A lookup that gave back the key itself would satisfy the comparison above on both sides,
        // so a missing translation has to be caught separately.
        EXPECT_NE(status.title, QString::fromLatin1(row.key)) << "the English table has no text for it";
        EXPECT_EQ(status.symbol, QString::fromLatin1(row.symbol));
        EXPECT_EQ(status.tint, row.tint);
        // Meetings in the same state read the same.
        PendingMeeting other = pendingIn(row.state, row.noSpeech);
        // The meeting's own title must not reach the presentation: if it did, the two would
        // compare unequal here.
        other.title = QStringLiteral("Another meeting");
        EXPECT_EQ(PendingMeetingStatusPresentation::of(other, englishDefaults()), status);
    }
}

// Uses local defaults so that the switch to Indonesian cannot leak into tests that share
// englishDefaults().
TEST(PendingMeetingStatusTest, TheTitleFollowsTheAppLanguageWhenBuiltAgain) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    const PendingMeeting meeting = pendingIn(PendingMeetingState::awaitingServerNote);
    // This local hides the english() helper for the rest of the test. It holds the title built
    // before the switch, which the second build must differ from.
    const QString english = PendingMeetingStatusPresentation::of(meeting, defaults).title;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    const QString indonesian = PendingMeetingStatusPresentation::of(meeting, defaults).title;
    EXPECT_NE(english, indonesian);
    EXPECT_EQ(indonesian, LocalizationSupport::localizedString(
                              QStringLiteral("pending_meeting_awaiting_title"), AppLanguage::Indonesian));
}

// An empty `expected` means the area says nothing. Both conditions are tested apart: a recording
// that already has a transcript gives nothing even when its live state is failed, and so does a
// meeting in another state without a transcript.
TEST(PendingMeetingStatusTest, TheLiveTranscriptAreaSpeaksOnlyForARecordingWithoutTranscript) {
    struct Case {
        PendingMeetingState state;
        bool hasTranscript;
        TranscriptState live;
        std::optional<LiveCase> expected;
    };
    // Idle and streaming both come out as waiting: as long as the meeting has no transcript, an
    // open stream has nothing to show yet either.
    const Case cases[] = {
        {PendingMeetingState::recording, false, TranscriptState::idle(), LiveCase::waiting},
        {PendingMeetingState::recording, false, TranscriptState::streaming(), LiveCase::waiting},
        {PendingMeetingState::recording, false, TranscriptState::connecting(), LiveCase::connecting},
        {PendingMeetingState::recording, false, TranscriptState::reconnecting(), LiveCase::reconnecting},
        {PendingMeetingState::recording, false, TranscriptState::failed(QStringLiteral("socket closed")),
         LiveCase::failed},
        {PendingMeetingState::recording, true, TranscriptState::failed(QStringLiteral("x")), std::nullopt},
        {PendingMeetingState::awaitingServerNote, false, TranscriptState::connecting(), std::nullopt},
        {PendingMeetingState::recordingElsewhere, false, TranscriptState::failed(QStringLiteral("x")),
         std::nullopt},
    };
    for (const Case& row : cases) {
        // The live state has no printable name here, so its kind is traced as a number. Rows with
        // the same live state print the same number; the meeting's state then tells them apart.
        SCOPED_TRACE(static_cast<int>(row.live.kind));
        EXPECT_EQ(PendingMeetingLiveTranscriptPresentation::of(pendingIn(row.state, false, row.hasTranscript),
                                                               row.live),
                  row.expected);
    }
    // Every case has both texts in English and Indonesian; a failure's message is never shown.
    for (const LiveCase presentation :
         {LiveCase::connecting, LiveCase::reconnecting, LiveCase::failed, LiveCase::waiting}) {
        for (const QString& key : {PendingMeetingLiveTranscriptPresentation::titleKey(presentation),
                                   PendingMeetingLiveTranscriptPresentation::subtitleKey(presentation)}) {
            for (const AppLanguage language : {AppLanguage::English, AppLanguage::Indonesian}) {
                const QString text = LocalizationSupport::localizedString(key, language);
                EXPECT_NE(text, key);
                // The word comes from the failure message "socket closed" in the table above. The
                // keys are chosen from the case alone, so that message has no way into the text.
                EXPECT_FALSE(text.contains(QStringLiteral("socket")));
            }
        }
    }
}

// The recording state is used because its error tint is easy to tell from the background in the
// pixel checks.
TEST(PendingMeetingStatusTest, BadgeAndMarkDrawTheTintAndAreReadAsTheTitle) {
    const PendingMeetingStatusPresentation status =
        PendingMeetingStatusPresentation::of(pendingIn(PendingMeetingState::recording), englishDefaults());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::Host host(dark);
        auto* titled = host.place(new PendingMeetingStateBadge(status, true));
        auto* symbolOnly = host.place(new PendingMeetingStateBadge(status, false));
        auto* mark = host.place(new PendingMeetingStateMark(status));
        // Moves the small views clear of each other: the 24 pixel badge covers rows 60 to 83 and
        // the 16 pixel mark rows 100 to 115. Overlapping views would spoil the pixel reads below.
        symbolOnly->move(10, 60);
        mark->move(10, 100);
        host.show();

        EXPECT_EQ(symbolOnly->size(), QSize(24, 24));
        EXPECT_EQ(mark->size(), QSize(16, 16));
        // The width has to hold the whole title and leave more than 20 pixels for the symbol and
        // the space around it, so a badge that cut its title short would fail.
        EXPECT_GT(titled->width(), titled->fontMetrics().horizontalAdvance(status.title) + 20);
        for (QWidget* view : {static_cast<QWidget*>(titled), static_cast<QWidget*>(symbolOnly),
                              static_cast<QWidget*>(mark)}) {
            EXPECT_EQ(view->toolTip(), status.title);
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(view);
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(element->text(QAccessible::Name), status.title);
            // Without children a screen reader meets the title once, instead of also stopping at
            // the symbol and the text inside the badge.
            EXPECT_EQ(element->childCount(), 0);
        }
        const QColor background = host.background();
        // The theme colour is opaque, so the checks below give it an alpha of 31, which is 0.12
        // times 255 rounded up from 30.6, and blend it over the host's background to get the
        // colour expected on screen.
        const QColor tint = CorvelTheme::color(Role::error, dark);
        // The capsule's fill at 12 % just inside its round end, away from the symbol and the text.
        EXPECT_TRUE(near(host.pixel(titled, QPoint(4, titled->height() / 2)),
                         test::blended(QColor(tint.red(), tint.green(), tint.blue(), 31), background), 3));
        // No outline: the middle of the capsule's top edge, above the text, is the fill itself.
        EXPECT_TRUE(near(host.pixel(titled, QPoint(titled->width() / 2, 0)),
                         test::blended(QColor(tint.red(), tint.green(), tint.blue(), 31), background), 3));
        // Outside the symbol-only circle's curve the host shows through.
        EXPECT_TRUE(near(host.pixel(symbolOnly, QPoint(0, 0)), background, 3));
        // The mark has no background.
        EXPECT_TRUE(near(host.pixel(mark, QPoint(0, 0)), background, 3));
    }
}
