/*
 * Checks how the preferences model loads, migrates, stores and reports settings. Each test seeds a
 * UserDefaults object, builds a model over it with a four-app catalogue, and then looks at the
 * model's getters, the stored keys and the telemetry events. Loading happens in the constructor,
 * so values must be seeded before make(), and a second make() on the same defaults acts like a new
 * launch. Setters write straight through to the defaults, and some also send a setting_changed
 * event. The last test covers the recordings folder state, which is handed in from outside and
 * announced through signals.
 */
#include "notices/AppPreferencesModel.h"

#include "foundation/AppTelemetry.h"
#include "foundation/UserDefaults.h"
#include "support/SharedTelemetryOverride.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corvel;

namespace {

// The bundle id serves twice, as the app's identity and as its only exact match. Prefixes let
// further ids count as the same app.
MeetingDetectionAppDefinition definition(const char* bundleID, const char* name, MeetingDetectionAppKind kind,
                                         QStringList prefixes = {}) {
    return {{QString::fromLatin1(bundleID), QString::fromLatin1(name), kind},
            {QString::fromLatin1(bundleID)},
            std::move(prefixes)};
}

// The Teams prefix has no trailing dot, so it covers both com.microsoft.teams2 and
// com.microsoft.teams.beta. The Zoom prefix ends in a dot and needs a further part after it. The
// browsers have no prefixes and match by their id alone.
const QList<MeetingDetectionAppDefinition> catalogue{
    definition("us.zoom.xos", "Zoom", MeetingDetectionAppKind::meeting, {QStringLiteral("us.zoom.")}),
    definition("com.microsoft.teams2", "Teams", MeetingDetectionAppKind::meeting,
               {QStringLiteral("com.microsoft.teams")}),
    definition("com.google.Chrome", "Chrome", MeetingDetectionAppKind::browser),
    definition("org.mozilla.firefox", "Firefox", MeetingDetectionAppKind::browser),
};

// Sorted by bundle id, unlike the catalogue, because the model is expected to keep its selection
// in this order.
const QStringList allApps{QStringLiteral("com.google.Chrome"), QStringLiteral("com.microsoft.teams2"),
                          QStringLiteral("org.mozilla.firefox"), QStringLiteral("us.zoom.xos")};

// The switches that start as true and are written to the defaults on the first run.
const QStringList switchKeys{
    QStringLiteral("meetingDetectionEnabled"),          QStringLiteral("meetingDetectedNotificationsEnabled"),
    QStringLiteral("meetingEndedNotificationsEnabled"), QStringLiteral("quotaWarningsEnabled"),
    QStringLiteral("noteReadyNotificationsEnabled"),    QStringLiteral("anonymousDiagnosticsEnabled")};

class AppPreferencesModelTest : public ::testing::Test {
protected:
    // One test turns collection off, and events are dropped while it is off, so each test starts
    // by turning it on. The telemetry override is a fixture member and is already in place when
    // SetUp runs.
    void SetUp() override { AppTelemetry::shared().configure(true); }

    // Every model shares the fixture's defaults, so what one model stored is what the next one
    // loads.
    std::unique_ptr<AppPreferencesModel> make() {
        return std::make_unique<AppPreferencesModel>(defaults_, catalogue, RecordingsFolderState{});
    }

    // Keeps the order and the repeats of the events, so tests can check how often and in what
    // sequence settings were reported.
    QStringList reportedSettings() const {
        QStringList names;
        for (const auto& event : telemetry_.client().events) {
            if (event.name == QLatin1String("setting_changed")) {
                names << event.parameters.value(QStringLiteral("setting"));
            }
        }
        return names;
    }

    UserDefaults defaults_;
    test::SharedTelemetryOverride telemetry_;
};

} // namespace

TEST_F(AppPreferencesModelTest, FirstRunWritesTheSwitchesThatDefaultToTrue) {
    const auto model = make();
    // The model is only constructed here, with no setter called, so these values must have been
    // written while loading.
    for (const QString& key : switchKeys) {
        EXPECT_EQ(defaults_.value(key), QVariant(true)) << key.toStdString();
    }
    EXPECT_EQ(defaults_.stringArray(QStringLiteral("selectedMeetingDetectionAppBundleIDs")), allApps);
    EXPECT_EQ(model->selectedMeetingDetectionAppBundleIDs(), allApps);
    // Only the switches and the app selection are written on a first run. Settings with other
    // defaults stay absent from the store and are answered by the model.
    EXPECT_FALSE(defaults_.contains(QStringLiteral("appAppearance")));
    EXPECT_EQ(model->appearance(), AppAppearance::light);
    EXPECT_EQ(model->appIconStyle(), AppIconStyle::forest);
    EXPECT_EQ(model->appLanguage(), AppLanguage::System);
    for (const char* key : {"isAssistantPanelOpen", "isSidebarCollapsed", "hasDismissedNotificationsNudge"}) {
        EXPECT_FALSE(defaults_.contains(QString::fromLatin1(key))) << key;
    }
    // Filling in defaults is not a change by the user, so it must not be reported.
    EXPECT_TRUE(reportedSettings().isEmpty());
}

TEST_F(AppPreferencesModelTest, StoredSwitchesAreReadNotOverwritten) {
    // The three stored forms differ on purpose: a boolean, the text "no" and the integer 1. They
    // read as false, false and true.
    defaults_.setBool(QStringLiteral("quotaWarningsEnabled"), false);
    defaults_.setString(QStringLiteral("noteReadyNotificationsEnabled"), QStringLiteral("no"));
    defaults_.setInteger(QStringLiteral("meetingEndedNotificationsEnabled"), 1);
    const auto model = make();
    EXPECT_FALSE(model->quotaWarningsEnabled());
    EXPECT_FALSE(model->noteReadyNotificationsEnabled());
    EXPECT_TRUE(model->meetingEndedNotificationsEnabled());
    // Loading converts the value for the model but leaves the stored text and integer in their own
    // types.
    EXPECT_EQ(defaults_.value(QStringLiteral("noteReadyNotificationsEnabled")),
              QVariant(QStringLiteral("no")));
    EXPECT_EQ(defaults_.value(QStringLiteral("meetingEndedNotificationsEnabled")), QVariant(qlonglong(1)));
}

TEST_F(AppPreferencesModelTest, OlderKeysMigrateIntoTheSelection) {
    // Both older keys subtract from the full catalogue. Browser prompts set to off removes Chrome
    // and Firefox. COM.MICROSOFT.TEAMS.beta matches the Teams prefix regardless of case and
    // removes Teams, while unknown.app matches nothing. Only Zoom is left.
    defaults_.setBool(QStringLiteral("meetingDetectionBrowserPromptsEnabled"), false);
    defaults_.setStringArray(QStringLiteral("ignoredMeetingDetectionAppBundleIDs"),
                             {QStringLiteral("COM.MICROSOFT.TEAMS.beta"), QStringLiteral("unknown.app")});
    const auto model = make();
    EXPECT_EQ(model->selectedMeetingDetectionAppBundleIDs(), QStringList{QStringLiteral("us.zoom.xos")});
    // The older keys are deleted once applied, so a later launch cannot subtract them again from a
    // selection the user has since changed.
    EXPECT_FALSE(defaults_.contains(QStringLiteral("meetingDetectionBrowserPromptsEnabled")));
    EXPECT_FALSE(defaults_.contains(QStringLiteral("ignoredMeetingDetectionAppBundleIDs")));
}

TEST_F(AppPreferencesModelTest, StoredSelectionIsCanonicalisedAndAnEmptyOneStaysEmpty) {
    // US.ZOOM.XOS matches when case is ignored and us.zoom.videomeeting matches by prefix, so both
    // become one us.zoom.xos. The unknown id and the number 42 are dropped, and com.google.chrome
    // takes the catalogue's spelling. Five entries become two, sorted.
    defaults_.setValue(QStringLiteral("selectedMeetingDetectionAppBundleIDs"),
                       QVariantList{QStringLiteral("US.ZOOM.XOS"), QStringLiteral("us.zoom.videomeeting"),
                                    QStringLiteral("nothing.we.know"), 42,
                                    QStringLiteral("com.google.chrome")});
    EXPECT_EQ(make()->selectedMeetingDetectionAppBundleIDs(),
              (QStringList{QStringLiteral("com.google.Chrome"), QStringLiteral("us.zoom.xos")}));
    // The cleaned list is written back, so the store and the model agree after loading.
    EXPECT_EQ(defaults_.stringArray(QStringLiteral("selectedMeetingDetectionAppBundleIDs")),
              (QStringList{QStringLiteral("com.google.Chrome"), QStringLiteral("us.zoom.xos")}));

    // An empty list means that the user chose no apps. It must not be mistaken for a missing key,
    // which would select all of them.
    defaults_.setStringArray(QStringLiteral("selectedMeetingDetectionAppBundleIDs"), {});
    EXPECT_TRUE(make()->selectedMeetingDetectionAppBundleIDs().isEmpty());
    // A lone string is not a list. It too reads as an empty selection, even though its text is a
    // known id.
    defaults_.setString(QStringLiteral("selectedMeetingDetectionAppBundleIDs"),
                        QStringLiteral("us.zoom.xos"));
    EXPECT_TRUE(make()->selectedMeetingDetectionAppBundleIDs().isEmpty());
}

TEST_F(AppPreferencesModelTest, AssignmentsStoreAtOnceAndReportOnlyRealChanges) {
    const auto model = make();
    // The model already holds true from loading. Removing the key makes the next write visible,
    // since otherwise the old value would still be there.
    defaults_.remove(QStringLiteral("meetingDetectionEnabled"));
    model->setMeetingDetectionEnabled(true); // same value: stored again, not reported
    EXPECT_EQ(defaults_.value(QStringLiteral("meetingDetectionEnabled")), QVariant(true));
    model->setMeetingDetectionEnabled(false);
    model->setQuotaWarningsEnabled(false);
    // These three describe the state of the window and are stored without being reported.
    model->setSidebarCollapsed(true);
    model->setAssistantPanelOpen(true);
    model->setHasDismissedNotificationsNudge(true);
    model->setAppearance(AppAppearance::system);
    // The second identical assignment adds no event, so "appearance" appears once in the list
    // below.
    model->setAppearance(AppAppearance::system);
    model->setAppLanguage(AppLanguage::Indonesian);
    // Going to ink and back to forest is two real changes and gives two app_icon events, although
    // the style ends where it began.
    model->setAppIconStyle(AppIconStyle::ink);
    model->setAppIconStyle(AppIconStyle::forest);
    const MeetingDetectionApp zoom = catalogue.constFirst().app;
    model->setMeetingDetectionApp(zoom, true); // already selected
    model->setMeetingDetectionApp(zoom, false);

    EXPECT_EQ(
        reportedSettings(),
        (QStringList{QStringLiteral("meeting_detection"), QStringLiteral("quota_warnings"),
                     QStringLiteral("appearance"), QStringLiteral("language"), QStringLiteral("app_icon"),
                     QStringLiteral("app_icon"), QStringLiteral("meeting_detection_apps")}));
    EXPECT_EQ(defaults_.value(QStringLiteral("isSidebarCollapsed")), QVariant(true));
    EXPECT_EQ(defaults_.string(QStringLiteral("appAppearance")), QStringLiteral("system"));
    EXPECT_EQ(defaults_.string(QStringLiteral("appLanguage")), QStringLiteral("id"));
    // Forest is the default and is stored as the absence of the key, so returning to it removes
    // what ink had written.
    EXPECT_FALSE(defaults_.contains(QStringLiteral("appIconStyle")));
    EXPECT_FALSE(model->selectedMeetingDetectionAppBundleIDs().contains(zoom.bundleID));

    // Following the system language is also stored as an absent key, so choosing it removes the
    // earlier "id".
    model->setAppLanguage(AppLanguage::System);
    EXPECT_FALSE(defaults_.contains(QStringLiteral("appLanguage")));
    EXPECT_EQ(make()->appIconStyle(), AppIconStyle::forest);
}

TEST_F(AppPreferencesModelTest, DiagnosticsSwitchTelemetryWithoutAnEvent) {
    const auto model = make();
    model->setAnonymousDiagnosticsEnabled(false);
    // The switch acts on the shared telemetry at once, and the client is told as well.
    EXPECT_FALSE(AppTelemetry::shared().collectionEnabled());
    EXPECT_EQ(telemetry_.client().collectionSwitches.constLast(), false);
    // Switching diagnostics off sends no setting_changed event of its own.
    EXPECT_TRUE(reportedSettings().isEmpty());
    model->setMeetingDetectionEnabled(false); // collection off: nothing is recorded
    EXPECT_TRUE(reportedSettings().isEmpty());
}

TEST_F(AppPreferencesModelTest, UnknownStoredEnumerationsReadAsTheirDefaults) {
    // None of these three texts belongs to its enumeration. Loading falls back to each default and
    // does not fail.
    defaults_.setString(QStringLiteral("appAppearance"), QStringLiteral("sepia"));
    defaults_.setString(QStringLiteral("appIconStyle"), QStringLiteral("gold"));
    defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("fr"));
    const auto model = make();
    EXPECT_EQ(model->appearance(), AppAppearance::light);
    EXPECT_EQ(model->appIconStyle(), AppIconStyle::forest);
    EXPECT_EQ(model->appLanguage(), AppLanguage::System);
    // A value of the wrong type is treated like an unknown text: the integer 2 is not taken as an
    // index into the enumeration.
    defaults_.setInteger(QStringLiteral("appAppearance"), 2);
    EXPECT_EQ(make()->appearance(), AppAppearance::light);
}

TEST_F(AppPreferencesModelTest, AnEqualRecordingsFolderStateAnnouncesNothing) {
    const RecordingsFolderState custom{QStringLiteral("/data/rec"), QStringLiteral("/data/rec"), true, false};
    AppPreferencesModel model(defaults_, catalogue, custom);
    int announcements = 0;
    // One counter serves all four signals, so the total shows how many properties were announced
    // by a single call.
    for (const auto signal : {&AppPreferencesModel::recordingsFolderPathChanged,
                              &AppPreferencesModel::savedCustomRecordingsFolderPathChanged,
                              &AppPreferencesModel::isUsingCustomRecordingsFolderChanged,
                              &AppPreferencesModel::isFallingBackToDefaultRecordingsFolderChanged}) {
        QObject::connect(&model, signal, [&] { ++announcements; });
    }
    model.applyRecordingsFolderState(custom);
    EXPECT_EQ(announcements, 0);
    // The folder path, the custom-folder flag and the fallback flag change, while the saved custom
    // path stays /data/rec. That makes three signals, not four.
    model.applyRecordingsFolderState(
        {QStringLiteral("/home/u/Recordings"), QStringLiteral("/data/rec"), false, true});
    EXPECT_EQ(announcements, 3);
    EXPECT_TRUE(model.isFallingBackToDefaultRecordingsFolder());
    EXPECT_EQ(model.savedCustomRecordingsFolderPath(), QStringLiteral("/data/rec"));
}
