/*
 * Checks the rules behind the tray: which menu and items appear, what the record button and the
 * level meter show, how a note name is shortened and where the prompt window goes. Many tests walk
 * a table of cases and pass plain values to the rule, with a trace that names the failing row.
 * Menu tests fill in a MenuState, while quota tests build an entitlement with trayEntitlement and
 * judge it at the fixed time kNow, so the day of the run does not change the result. Only the last
 * test asks for real screens.
 */
#include "ui/menubar/LevelMeterRules.h"
#include "ui/menubar/MeetingPromptPlacement.h"
#include "ui/menubar/MenuContentRules.h"
#include "ui/menubar/RecordButtonRules.h"

#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <limits>

using namespace corvel;

namespace {

using Item = SignedInMenuItem;
using Kind = AccountModel::Status::Kind;

// Fixes the language, because the processing and quota texts are compared with literal English.
class TrayEnglish : public UserDefaults {
public:
    TrayEnglish() { setString(QStringLiteral("appLanguage"), QStringLiteral("en")); }
};

// Every call draws a new id, so two notices with the same category and title still count as
// different ones.
AppNotice trayNotice(AppNoticeCategory category, const QString& title = QStringLiteral("notice")) {
    AppNotice notice;
    notice.id = QUuid::createUuid();
    notice.category = category;
    notice.title = title;
    return notice;
}

// What each of the sixteen items needs, set on an otherwise quiet idle state.
struct PresenceCase {
    const char* name;
    std::function<void(MenuState&)> arrange;
    // May be written in any order, since the test sorts a copy before comparing.
    QList<Item> present;
};

// Asks about each index below kSignedInMenuItemCount, so the result is in enum order and shows an
// item that should be absent as clearly as one that is missing. The cast relies on the items being
// numbered from 0 without gaps.
QList<Item> presentItems(const MenuState& state) {
    QList<Item> items;
    for (int index = 0; index < kSignedInMenuItemCount; ++index) {
        if (MenuContentRules::isPresent(static_cast<Item>(index), state)) {
            items.append(static_cast<Item>(index));
        }
    }
    return items;
}

const QList<Item> kIdleItems{Item::recordButton, Item::accountPreflight, Item::notesSection,
                             Item::divider,      Item::settingsRow,      Item::quitRow};
// Compared with the idle list, recording drops the account preflight and the notes section and
// gains the recording section.
const QList<Item> kRecordingItems{Item::recordButton, Item::recordingSection, Item::divider,
                                  Item::settingsRow, Item::quitRow};

// Works on its own copy, so the shared lists stay as they are. Sorting moves the added items to
// their enum position, but it does not remove duplicates: adding an item that is already listed
// would make the case fail.
QList<Item> with(QList<Item> items, std::initializer_list<Item> added) {
    for (Item item : added) {
        items.append(item);
    }
    std::sort(items.begin(), items.end());
    return items;
}

// Limits and usage are in seconds. With 3600 and 3600 the month is used up; with 36000 and 600
// there are 35400 seconds left. Leaving out the daily limit means the plan has none.
APIEntitlement trayEntitlement(QString plan, qint64 monthlyLimit, qint64 monthlyUsed,
                               std::optional<qint64> dailyLimit = std::nullopt, qint64 dailyUsed = 0,
                               bool realtime = true) {
    APIEntitlement entitlement;
    entitlement.plan = std::move(plan);
    entitlement.limits.transcriptionSeconds = monthlyLimit;
    entitlement.limits.transcriptionSecondsPerDay = dailyLimit;
    entitlement.limits.realtimeEnabled = realtime;
    entitlement.usage.transcriptionSeconds = monthlyUsed;
    // Today's usage is filled in only together with a daily limit; without one, dailyUsed is
    // ignored and the field keeps its default.
    if (dailyLimit) {
        entitlement.usage.transcriptionSecondsToday = dailyUsed;
    }
    // Lies after kNow, so the period is still running when the rules look at the usage.
    entitlement.periodEnd = QDateTime(QDate(2026, 12, 31), QTime(0, 0), Qt::UTC);
    entitlement.upgradeURL = QUrl(QStringLiteral("https://corvel.app/pricing"));
    return entitlement;
}

// Handed to every rule here that takes a time, in place of the clock. It must stay before the
// period end set in trayEntitlement.
const QDateTime kNow(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC);

} // namespace

// The rows fix an order of precedence. A running recording or a transcription count above zero
// keeps the signed-in menu, whatever the update or the account says. Otherwise a refused version
// brings up the update menu, even for a signed-out user. Only then does the account decide, and
// checking counts as signed in.
TEST(TrayMenuRules, ChoosesTheMenuByUpdateAccountAndRecording) {
    struct Case {
        const char* name;
        RecordingState recording;
        int transcribing;
        // Empty when no update is asked for. Only refused can change the menu; advertised leaves
        // it alone.
        std::optional<UpdateRequirementSource> update;
        Kind account;
        MenuKind expected;
    };
    const auto refused = UpdateRequirementSource::refused;
    const auto advertised = UpdateRequirementSource::advertised;
    const QList<Case> cases{
        {"signed in", RecordingState::idle, 0, std::nullopt, Kind::signedIn, MenuKind::signedIn},
        {"checking at start-up", RecordingState::idle, 0, std::nullopt, Kind::checking, MenuKind::signedIn},
        {"signed out", RecordingState::idle, 0, std::nullopt, Kind::signedOut, MenuKind::signedOut},
        {"awaiting verification", RecordingState::idle, 0, std::nullopt, Kind::awaitingVerification,
         MenuKind::signedOut},
        {"awaiting e-mail", RecordingState::idle, 0, std::nullopt, Kind::awaitingEmailCompletion,
         MenuKind::signedOut},
        {"refused version", RecordingState::idle, 0, refused, Kind::signedIn, MenuKind::updateRequired},
        {"refused beats signed out", RecordingState::idle, 0, refused, Kind::signedOut,
         MenuKind::updateRequired},
        {"advertised never blocks", RecordingState::idle, 0, advertised, Kind::signedIn, MenuKind::signedIn},
        {"refused while recording", RecordingState::recording, 0, refused, Kind::signedIn,
         MenuKind::signedIn},
        {"refused while transcribing", RecordingState::idle, 1, refused, Kind::signedIn, MenuKind::signedIn},
        {"signed out while recording", RecordingState::recording, 0, std::nullopt, Kind::signedOut,
         MenuKind::signedIn},
        {"signed out while transcribing", RecordingState::transcribing, 2, std::nullopt, Kind::signedOut,
         MenuKind::signedIn},
        {"transcribing state alone is not busy", RecordingState::transcribing, 0, std::nullopt,
         Kind::signedOut, MenuKind::signedOut},
        {"error state is not recording", RecordingState::error, 0, refused, Kind::signedIn,
         MenuKind::updateRequired},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MenuState state;
        state.recordingState = test.recording;
        // Set separately from the recording state because the two can disagree. For a signed-out
        // user, the transcribing state with a count of 2 keeps the signed-in menu, while the same
        // state with a count of 0 gives the signed-out one.
        state.activeTranscriptionCount = test.transcribing;
        state.updateRequirement = test.update;
        state.accountStatus = test.account;
        EXPECT_EQ(MenuContentRules::menuKind(state), test.expected);
    }
}

TEST(TrayMenuRules, ShowsEachSignedInItemOnlyUnderItsCondition) {
    // Returns a function that holds its own copy of the categories. It can therefore sit in the
    // table and run later, when the list passed here is gone.
    const auto notices = [](QList<AppNoticeCategory> categories) {
        return [categories](MenuState& state) {
            for (AppNoticeCategory category : categories) {
                state.menuBarNotices.append(trayNotice(category));
            }
        };
    };
    const auto recording = [](MenuState& state) { state.recordingState = RecordingState::recording; };
    // Several banners need both a flag in the state and a delivered notice of the matching
    // category. For these, the rows show the complete condition and then take parts away,
    // expecting the plain idle or recording list again.
    const QList<PresenceCase> cases{
        {"idle", [](MenuState&) {}, kIdleItems},
        {"recording", recording, kRecordingItems},
        {"transcribing counts as idle", [](MenuState& s) { s.recordingState = RecordingState::transcribing; },
         kIdleItems},
        {"meeting ended while recording",
         [&](MenuState& s) {
             recording(s);
             // This banner depends on three things: a recording, an active reminder and a
             // meetingEnded notice. The next row leaves out the recording and the one after it the
             // notice, and in both the banner is gone.
             s.hasActiveReminder = true;
             notices({AppNoticeCategory::meetingEnded})(s);
         },
         with(kRecordingItems, {Item::meetingEndedBanner})},
        {"meeting ended notice while idle",
         [&](MenuState& s) {
             s.hasActiveReminder = true;
             notices({AppNoticeCategory::meetingEnded})(s);
         },
         kIdleItems},
        {"meeting ended reminder without its notice",
         [&](MenuState& s) {
             recording(s);
             s.hasActiveReminder = true;
         },
         kRecordingItems},
        {"silence while recording",
         [&](MenuState& s) {
             recording(s);
             s.isNotHearingSpeech = true;
         },
         with(kRecordingItems, {Item::silenceWarning})},
        {"silence flag while idle", [](MenuState& s) { s.isNotHearingSpeech = true; }, kIdleItems},
        {"meeting detected",
         [&](MenuState& s) {
             // The active prompt counts as well as the notice: the following row delivers the same
             // notice without it and gets no banner.
             s.hasActivePrompt = true;
             notices({AppNoticeCategory::meetingDetected})(s);
         },
         with(kIdleItems, {Item::meetingDetectedBanner})},
        {"detected notice after the prompt was cleared", notices({AppNoticeCategory::meetingDetected}),
         kIdleItems},
        {"update advisory", notices({AppNoticeCategory::updateAdvisory}),
         with(kIdleItems, {Item::updateAdvisoryBanner})},
        {"capture permission missing", [](MenuState& s) { s.hasCapturePermission = false; },
         with(kIdleItems, {Item::capturePermissionWarning})},
        {"error with its notice",
         [&](MenuState& s) {
             s.hasErrorMessage = true;
             notices({AppNoticeCategory::recordingFailure})(s);
         },
         with(kIdleItems, {Item::errorBanner})},
        {"error text without its notice", [](MenuState& s) { s.hasErrorMessage = true; }, kIdleItems},
        {"information notice with its category",
         [&](MenuState& s) {
             // The category in the state must match that of a delivered notice. The two rows after
             // this one cross them, recordingNotice with a quota notice and quotaWarning with an
             // information notice, and neither shows anything.
             s.transientNoticeCategory = AppNoticeCategory::recordingNotice;
             notices({AppNoticeCategory::recordingNotice})(s);
         },
         with(kIdleItems, {Item::transientNotice})},
        {"information notice beside only a quota notice",
         [&](MenuState& s) {
             s.transientNoticeCategory = AppNoticeCategory::recordingNotice;
             notices({AppNoticeCategory::quotaWarning})(s);
         },
         kIdleItems},
        {"quota warning beside only an information notice",
         [&](MenuState& s) {
             s.transientNoticeCategory = AppNoticeCategory::quotaWarning;
             notices({AppNoticeCategory::recordingNotice})(s);
         },
         kIdleItems},
        {"stop notice",
         [&](MenuState& s) {
             s.hasStopNotice = true;
             notices({AppNoticeCategory::recordingStopped})(s);
         },
         with(kIdleItems, {Item::stopNotice})},
        {"processing after the stop", [](MenuState& s) { s.activeTranscriptionCount = 1; },
         with(kIdleItems, {Item::processingSection})},
        {"recording while an older one is processed",
         [&](MenuState& s) {
             recording(s);
             // The processing section follows the count alone, so it appears beside the recording
             // section and does not replace it.
             s.activeTranscriptionCount = 2;
         },
         with(kRecordingItems, {Item::processingSection})},
    };
    for (const PresenceCase& test : cases) {
        SCOPED_TRACE(test.name);
        MenuState state;
        // Set before arrange runs, so each row only describes how it departs from a quiet
        // signed-in state.
        state.accountStatus = Kind::signedIn;
        test.arrange(state);
        // presentItems returns enum order, so the expectation has to be sorted as well; list
        // equality compares position by position.
        QList<Item> expected = test.present;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(presentItems(state), expected);
    }
}

TEST(TrayMenuRules, TheFirstDeliveredNoticeOfACategoryIsTheMenus) {
    // Two notices share a category here, and the earlier one in the list has to win: "urgent" at
    // index 1, not "older" at index 2.
    const QList<AppNotice> delivered{trayNotice(AppNoticeCategory::recordingNotice, QStringLiteral("info")),
                                     trayNotice(AppNoticeCategory::updateAdvisory, QStringLiteral("urgent")),
                                     trayNotice(AppNoticeCategory::updateAdvisory, QStringLiteral("older"))};
    EXPECT_EQ(MenuContentRules::menuNotice(delivered, AppNoticeCategory::updateAdvisory)->title,
              QStringLiteral("urgent"));
    // A category that was not delivered gives an empty result, so callers must check before they
    // read the title.
    EXPECT_FALSE(MenuContentRules::menuNotice(delivered, AppNoticeCategory::meetingEnded));
    EXPECT_EQ(MenuContentRules::transientNoticeCategory(true), AppNoticeCategory::quotaWarning);
    EXPECT_EQ(MenuContentRules::transientNoticeCategory(false), AppNoticeCategory::recordingNotice);
}

// A single recording is described by its phase, with a general text when no phase is known. From
// several on, the count replaces the phase: 3 gives "Processing 3 meetings…" although the phase
// passed is the one that reads "Finalizing transcript…" for a single recording.
TEST(TrayMenuRules, ProcessingTextByCountAndPhase) {
    const TrayEnglish english;
    const auto awaiting = BackgroundProcessingPhase::awaitingServerNote;
    EXPECT_EQ(MenuContentRules::processingStatusText(1, awaiting, english),
              QStringLiteral("Finalizing transcript…"));
    EXPECT_EQ(MenuContentRules::processingStatusText(1, std::nullopt, english),
              QStringLiteral("Processing recording…"));
    EXPECT_EQ(MenuContentRules::processingStatusText(3, awaiting, english),
              QStringLiteral("Processing 3 meetings…"));
}

TEST(TrayMenuRules, LastNoteNameDropsTheExtensionAndShortensPast30Characters) {
    const QString thirty = QStringLiteral("Weekly sync with the designs 🎨");
    ASSERT_EQ(thirty.size(), 31); // the emoji takes two code units but is one character
    // One character past the limit, so this is the shortest kind of name that gets cut.
    const QString thirtyOne = thirty + QStringLiteral("x");
    struct Case {
        QString path;
        QString name;
        QString label;
    };
    // Length is counted in characters as a reader sees them, not in code units. A name of 30 stays
    // whole; one of 31 is cut to its first 27 with an ellipsis added. A flag is four code units
    // but one character: "Standup " with 12 flags and the 11 spaces between them makes 8 + 23 =
    // 31, and the label keeps 8 + 10 + 9 = 27. Only the last extension is dropped, and the leading
    // dot of ".hidden" does not start one.
    const QList<Case> cases{
        {QStringLiteral("/notes/") + thirty + QStringLiteral(".md"), thirty, thirty},
        {QStringLiteral("/notes/") + thirtyOne + QStringLiteral(".md"), thirtyOne,
         QStringLiteral("Weekly sync with the design…")},
        {QStringLiteral("/notes/Standup 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩.md"),
         QStringLiteral("Standup 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩"),
         QStringLiteral("Standup 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩 🇮🇩…")},
        {QStringLiteral("/notes/Plan.v2.md"), QStringLiteral("Plan.v2"), QStringLiteral("Plan.v2")},
        {QStringLiteral("/notes/.hidden"), QStringLiteral(".hidden"), QStringLiteral(".hidden")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path.toStdString());
        EXPECT_EQ(MenuContentRules::lastNoteName(test.path), test.name);
        // Takes the expected name rather than the result of lastNoteName, so a fault in one rule
        // does not hide or cause a failure in the other.
        EXPECT_EQ(MenuContentRules::lastNoteLabel(test.name), test.label);
    }
}

TEST(TrayRecordButtonRules, TitleEnabledStateAndPreflightFollowTheAuthorization) {
    const APIEntitlement monthlyUsedUp = trayEntitlement(QStringLiteral("free"), 3600, 3600);
    // The month still has 35400 seconds left, but all 1800 of the day are gone, so the title has
    // to name the daily limit and not the monthly one.
    const APIEntitlement dailyUsedUp = trayEntitlement(QStringLiteral("free"), 36000, 600, 1800, 1800);
    const APIEntitlement plenty = trayEntitlement(QStringLiteral("pro"), 36000, 600);
    // The empty daily limit and the 0 are the defaults, written out only to reach the last
    // parameter, which turns live transcription off.
    const APIEntitlement noLive = trayEntitlement(QStringLiteral("free"), 36000, 600, std::nullopt, 0, false);
    struct Case {
        const char* name;
        bool recording;
        bool permission;
        RecordingAuthorization authorization;
        // Separates cases that share one authorization: signedOut() shows nothing while the
        // account is still being checked, and the sign-in help once it is known to be signed out.
        Kind account;
        // A text key, not the displayed words, so no language is needed here.
        QString title;
        bool enabled;
        AccountPreflightKind preflight;
    };
    // Starting needs both the capture permission and an allowed authorization. Stopping needs
    // neither: the last row has no permission and a used-up month, yet the button stays enabled
    // with the stop title, since otherwise a running recording could not be ended from it.
    const QList<Case> cases{
        {"allowed", false, true, RecordingAuthorization::allowed(plenty), Kind::signedIn,
         QStringLiteral("start_recording"), true, AccountPreflightKind::remainingTime},
        {"allowed before any entitlement", false, true, RecordingAuthorization::allowed(std::nullopt),
         Kind::signedIn, QStringLiteral("start_recording"), true, AccountPreflightKind::nothing},
        {"plan without live transcription", false, true, RecordingAuthorization::allowed(noLive),
         Kind::signedIn, QStringLiteral("start_recording"), true, AccountPreflightKind::realtimeUnavailable},
        {"no capture permission", false, false, RecordingAuthorization::allowed(plenty), Kind::signedIn,
         QStringLiteral("start_recording"), false, AccountPreflightKind::remainingTime},
        {"month used up", false, true, RecordingAuthorization::quotaExceeded(monthlyUsedUp), Kind::signedIn,
         QStringLiteral("quota_monthly_limit_reached"), false, AccountPreflightKind::quotaBlock},
        {"day used up", false, true, RecordingAuthorization::quotaExceeded(dailyUsedUp), Kind::signedIn,
         QStringLiteral("quota_daily_limit_reached"), false, AccountPreflightKind::quotaBlock},
        {"signed out while checking", false, true, RecordingAuthorization::signedOut(), Kind::checking,
         QStringLiteral("start_recording"), false, AccountPreflightKind::nothing},
        {"signed out", false, true, RecordingAuthorization::signedOut(), Kind::signedOut,
         QStringLiteral("start_recording"), false, AccountPreflightKind::signedOutHelp},
        {"grace expired", false, true, RecordingAuthorization::graceExpired(), Kind::signedIn,
         QStringLiteral("start_recording"), false, AccountPreflightKind::graceExpired},
        {"recording stays the stop control", true, false,
         RecordingAuthorization::quotaExceeded(monthlyUsedUp), Kind::signedIn,
         QStringLiteral("stop_recording"), true, AccountPreflightKind::quotaBlock},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(RecordButtonRules::titleKey(test.recording, test.authorization, kNow), test.title);
        EXPECT_EQ(RecordButtonRules::isEnabled(test.recording, test.permission, test.authorization),
                  test.enabled);
        // The preflight is told nothing about the recording or the permission. That is why the row
        // without permission still shows the remaining time, and the recording row still shows the
        // quota block.
        EXPECT_EQ(RecordButtonRules::preflight(test.authorization, test.account), test.preflight);
    }
    EXPECT_EQ(RecordButtonRules::accessibilityHintKey(true),
              QStringLiteral("accessibility_stop_recording_hint"));
    EXPECT_EQ(RecordButtonRules::accessibilityHintKey(false),
              QStringLiteral("accessibility_start_recording_hint"));
}

TEST(TrayRecordButtonRules, RemainingLineQuotaMessageAndUpgradeLink) {
    const TrayEnglish english;
    const std::optional<QUrl> page = QUrl(QStringLiteral("https://corvel.app/pricing"));
    // The day has 1800 - 1200 = 600 seconds left and the month 35400. The smaller rest is the one
    // that ends recording first, so the line speaks of today.
    const APIEntitlement dailyBinding = trayEntitlement(QStringLiteral("free"), 36000, 600, 1800, 1200);
    const APIEntitlement monthly = trayEntitlement(QStringLiteral("free"), 36000, 600);
    EXPECT_EQ(RecordButtonRules::remainingTimeKey(dailyBinding, kNow),
              QStringLiteral("menu_transcription_remaining_today"));
    EXPECT_EQ(RecordButtonRules::remainingTimeKey(monthly, kNow),
              QStringLiteral("menu_transcription_remaining"));

    struct LinkCase {
        const char* name;
        APIEntitlement entitlement;
        // Decides about the link by itself: the row without a page still has an upgrade URL in its
        // entitlement and shows no link.
        std::optional<QUrl> page;
        bool shows;
    };
    // The link appears for the free plan, with a page to open, when the month is the limit that
    // binds. Each row that expects false breaks one of these: the plan twice, then the page, then
    // the limit, where the day is used up but the month is not.
    const QList<LinkCase> links{
        {"free plan, month", trayEntitlement(QStringLiteral("free"), 3600, 3600), page, true},
        {"pro plan", trayEntitlement(QStringLiteral("pro"), 3600, 3600), page, false},
        {"pro plus plan", trayEntitlement(QStringLiteral("pro_plus"), 3600, 3600), page, false},
        {"no page that may be opened", trayEntitlement(QStringLiteral("free"), 3600, 3600), std::nullopt,
         false},
        {"the day binds", trayEntitlement(QStringLiteral("free"), 36000, 600, 1800, 1800), page, false},
    };
    for (const LinkCase& test : links) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(RecordButtonRules::showsUpgradeLink(test.entitlement, test.page, kNow), test.shows);
    }

    // Used up: the lock message; with allowance left the lock message is absent and the monthly text
    // stands in.
    const APIEntitlement usedUp = trayEntitlement(QStringLiteral("free"), 3600, 3600);
    // Compared with the entitlement's own message and not with a literal, so a change of that
    // wording does not break this check.
    EXPECT_EQ(RecordButtonRules::quotaBlockMessage(usedUp, english, kNow),
              usedUp.quotaLockMessage(english, kNow));
    // 35400 seconds of the month are left here, which is what makes the lock message absent.
    EXPECT_EQ(RecordButtonRules::quotaBlockMessage(monthly, english, kNow),
              QStringLiteral("You have used all recording time of your plan for this month."));
}

TEST(TrayLevelMeterRules, FillTintAndSpokenPercent) {
    // NaN is neither below 0 nor above 1 in a comparison, so a simple range check would let it
    // through. The last row expects it to count as silence.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float level;
        qreal fill; // of a 200-pixel track
        LevelTint tint;
        int percent;
    };
    // Levels outside 0 to 1 act like the nearest end. Orange begins exactly at 0.55 and red at
    // 0.85, each with a row just below. Any level above 0 fills at least 3 pixels: 0.001 of 200
    // would be 0.2. The percent is cut, not rounded: 0.29F is stored slightly below 0.29 and gives
    // 28, while 0.55F is stored slightly above and gives 55.
    const QList<Case> cases{
        {0.0F, 0, LevelTint::green, 0},
        {0.001F, 3, LevelTint::green, 0},
        {0.29F, 0.29F * 200.0, LevelTint::green, 28},
        {0.5499999F, 0.5499999F * 200.0, LevelTint::green, 54},
        {0.55F, 0.55F * 200.0, LevelTint::orange, 55},
        {0.8499999F, 0.8499999F * 200.0, LevelTint::orange, 84},
        {0.85F, 0.85F * 200.0, LevelTint::red, 85},
        {0.999F, 0.999F * 200.0, LevelTint::red, 99},
        {1.0F, 200, LevelTint::red, 100},
        {1.7F, 200, LevelTint::red, 100},
        {-1.0F, 0, LevelTint::green, 0},
        {nan, 0, LevelTint::green, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.level);
        // The expected products are computed in double from the float level. The rule has to do
        // the same, because a product rounded to float can miss by more than this comparison
        // allows.
        EXPECT_DOUBLE_EQ(LevelMeterRules::fillWidth(test.level, 200), test.fill);
        EXPECT_EQ(LevelMeterRules::tint(test.level), test.tint);
        EXPECT_EQ(LevelMeterRules::spokenPercent(test.level), test.percent);
    }
    // A track narrower than the sliver still shows the sliver, full or not.
    EXPECT_DOUBLE_EQ(LevelMeterRules::fillWidth(1.7F, 2), 3);
    // Half of a 2 pixel track is 1 pixel, raised to 3, so the result can be wider than the track
    // itself.
    EXPECT_DOUBLE_EQ(LevelMeterRules::fillWidth(0.5F, 2), 3);
}

TEST(TrayLevelMeterRules, TintsHaveALightAndADarkValue) {
    QPalette light;
    // The two palettes differ only in their window colour, so any difference between the results
    // has to come from it.
    light.setColor(QPalette::Window, Qt::white);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x11, 0x12, 0x10));
    for (LevelTint tint : {LevelTint::green, LevelTint::orange, LevelTint::red}) {
        EXPECT_NE(LevelMeterRules::color(tint, light), LevelMeterRules::color(tint, dark));
    }
    // The loop would also pass if all tints shared one light and one dark colour; this rules that
    // out for green and red.
    EXPECT_NE(LevelMeterRules::color(LevelTint::green, light), LevelMeterRules::color(LevelTint::red, light));
}

TEST(TrayPromptPlacement, PinsThePanel20PixelsInsideTheTopRightCorner) {
    // The panel of 360 by 158 with 24 pixels around it on every side.
    const QSize window(408, 206);
    struct Case {
        QRect available;
        QPoint origin;
    };
    // From the right edge go back the window's width and the 20 pixel gap, then forward by the 24
    // pixel border, which may lie over the gap: 1920 - 408 - 20 + 24 = 1516. The y of the first
    // row is 20 - 24 = -4, so the window itself begins above the screen while its panel does not.
    // The second row gives 2796 and 28, which shows that the area's own origin is added.
    const QList<Case> cases{
        {QRect(0, 0, 1920, 1080), QPoint(1920 - 408 - 20 + 24, 20 - 24)},
        // A top panel takes 32 pixels, the screen sits right of another.
        {QRect(1920, 32, 1280, 992), QPoint(1920 + 1280 - 408 - 20 + 24, 32 + 20 - 24)},
    };
    for (const Case& test : cases) {
        const QPoint origin = MeetingPromptPlacement::origin(test.available, window, 20, 24);
        EXPECT_EQ(origin, test.origin);
        // The visible panel's top-right corner is 20 inside the available area's.
        const QRect panel(origin + QPoint(24, 24), QSize(360, 158));
        // Uses x plus width because QRect::right() is the last column inside the rectangle, one
        // less than the edge meant here.
        EXPECT_EQ(test.available.x() + test.available.width() - (panel.x() + panel.width()), 20);
        EXPECT_EQ(panel.y() - test.available.y(), 20);
    }
    // Without an inset (the empty placeholder) the window itself sits 20 inside.
    EXPECT_EQ(MeetingPromptPlacement::origin(QRect(0, 0, 800, 600), QSize(1, 1), 20, 0), QPoint(779, 20));

    // One pixel of difference is accepted even on both axes at once, while two pixels on a single
    // axis are enough to act. The direction does not matter, and sizes follow the same limit as
    // positions.
    EXPECT_FALSE(MeetingPromptPlacement::needsMove(QPoint(100, 100), QPoint(101, 99)));
    EXPECT_TRUE(MeetingPromptPlacement::needsMove(QPoint(100, 100), QPoint(102, 100)));
    EXPECT_TRUE(MeetingPromptPlacement::needsMove(QPoint(100, 100), QPoint(100, 98)));
    EXPECT_FALSE(MeetingPromptPlacement::needsResize(QSize(408, 206), QSize(407, 207)));
    EXPECT_TRUE(MeetingPromptPlacement::needsResize(QSize(408, 206), QSize(410, 206)));
}

TEST(TrayPromptPlacement, FallsBackToThePrimaryThenTheFirstScreen) {
    QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen the first check would compare null with null, and screens.first()
    // must not be called on an empty list.
    ASSERT_NE(primary, nullptr);
    const QList<QScreen*> screens = QGuiApplication::screens();
    // With no primary and an empty list, the result can only come from the first argument. The
    // next line passes the whole list as well, to show that the primary is taken ahead of it.
    EXPECT_EQ(MeetingPromptPlacement::screen(primary, nullptr, {}), primary);
    EXPECT_EQ(MeetingPromptPlacement::screen(nullptr, primary, screens), primary);
    EXPECT_EQ(MeetingPromptPlacement::screen(nullptr, nullptr, screens), screens.first());
    // With nothing to choose from the result is null, so a caller has to be ready for having no
    // screen.
    EXPECT_EQ(MeetingPromptPlacement::screen(nullptr, nullptr, {}), nullptr);
}
