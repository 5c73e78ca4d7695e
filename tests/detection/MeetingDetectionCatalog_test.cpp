/*
 * Pins the app catalogue and the rule that decides whether an account is offered recording. The
 * catalogue tests compare whole ordered lists of bundle identifiers, then resolve identifiers and
 * aliases to records, and run lookups from four threads at once. The last test feeds combinations
 * of authorization and update requirement to the account policy. The tests share no state of their
 * own: expected results are written out as literals, so a change to the catalogue's apps, order or
 * aliases has to be made here too.
 */
#include "detection/MeetingDetectionCatalog.h"
#include "recording/MeetingDetectionAccountPolicy.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <vector>

using namespace corvel;

namespace {

// Keeps order and duplicates, so comparing the result with a literal list also catches a reordered
// or repeated entry.
QStringList bundleIDs(const QList<MeetingDetectionApp>& apps) {
    QStringList ids;
    for (const MeetingDetectionApp& app : apps) {
        ids << app.bundleID;
    }
    return ids;
}

} // namespace

TEST(MeetingDetectionCatalogTest, ListsTheNineAppsInTableOrder) {
    EXPECT_EQ(bundleIDs(MeetingDetectionCatalog::apps()),
              (QStringList{"us.zoom.xos", "com.microsoft.teams", "com.tinyspeck.slackmacgap",
                           "com.apple.FaceTime", "net.whatsapp.WhatsApp", "com.google.Chrome",
                           "com.apple.Safari", "company.thebrowser.Browser", "com.microsoft.edgemac"}));
    // The meeting and browser lists split the full table, five and four entries out of nine, and
    // both keep the table's relative order.
    EXPECT_EQ(bundleIDs(MeetingDetectionCatalog::meetingApps()),
              (QStringList{"us.zoom.xos", "com.microsoft.teams", "com.tinyspeck.slackmacgap",
                           "com.apple.FaceTime", "net.whatsapp.WhatsApp"}));
    EXPECT_EQ(bundleIDs(MeetingDetectionCatalog::browserApps()),
              (QStringList{"com.google.Chrome", "com.apple.Safari", "company.thebrowser.Browser",
                           "com.microsoft.edgemac"}));
    // The default selection holds the same nine apps, but in sorted order rather than table order,
    // so FaceTime comes first and Zoom last.
    EXPECT_EQ(MeetingDetectionCatalog::defaultSelectedBundleIDs(),
              (QStringList{"com.apple.FaceTime", "com.apple.Safari", "com.google.Chrome",
                           "com.microsoft.edgemac", "com.microsoft.teams", "com.tinyspeck.slackmacgap",
                           "company.thebrowser.Browser", "net.whatsapp.WhatsApp", "us.zoom.xos"}));
    for (const MeetingDetectionAppDefinition& definition : MeetingDetectionCatalog::definitions()) {
        const bool browser = definition.app.kind == MeetingDetectionAppKind::browser;
        // The prefix carries its trailing dot: "com.google.Chrome." covers
        // com.google.Chrome.helper but not com.google.Chromeium. Meeting apps have an empty prefix
        // list, which is why their helpers are not matched.
        EXPECT_EQ(definition.bundleIDPrefixes,
                  browser ? QStringList{definition.app.bundleID + "."} : QStringList{})
            << definition.app.bundleID.toStdString();
        // The bare identifier has to be listed as an exact match, because a prefix that ends in a
        // dot does not cover it.
        EXPECT_TRUE(definition.exactBundleIDs.contains(definition.app.bundleID));
    }
}

TEST(MeetingDetectionCatalogTest, LookupGivesTheCanonicalRecordOrNothing) {
    struct Case {
        const char* identifier;
        const char* expected; // nullptr: no app
    };
    // Aliases match without regard to case, so "ZOOM" and "zoom" give one record, but they match
    // as whole words: "zoomer" gives nothing.
    const std::vector<Case> cases{
        {"us.zoom.xos", "us.zoom.xos"},
        {"US.ZOOM.XOS", "us.zoom.xos"},
        {"us.zoom.Zoom", "us.zoom.xos"},
        {"zoom", "us.zoom.xos"},
        {"ZOOM", "us.zoom.xos"},
        {"com.microsoft.teams2", "com.microsoft.teams"},
        {"com.apple.SafariTechnologyPreview", "com.apple.Safari"},
        {"com.apple.Safari", "com.apple.Safari"},
        {"com.apple.Safari.WebContent", "com.apple.Safari"},
        {"com.google.Chrome.helper", "com.google.Chrome"},
        {"chrome", "com.google.Chrome"},
        {"slack", "com.tinyspeck.slackmacgap"},
        {"com.slack.Slack", "com.tinyspeck.slackmacgap"},
        {"msedge", "com.microsoft.edgemac"},
        {"com.microsoft.Edge", "com.microsoft.edgemac"},
        // A browser identifier extended without the dot is another application.
        {"com.google.Chromeium", nullptr},
        // Meeting applications match whole identifiers only.
        {"com.tinyspeck.slackmacgap.helper", nullptr},
        {"us.zoom.xos.helper", nullptr},
        {"zoomer", nullptr},
        {"firefox", nullptr},
        {"chromium", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto app = MeetingDetectionCatalog::app(QString::fromLatin1(c.identifier));
        if (c.expected == nullptr) {
            EXPECT_FALSE(app) << c.identifier;
        } else {
            // An assertion rather than an expectation, since the next check dereferences the
            // result.
            ASSERT_TRUE(app) << c.identifier;
            EXPECT_EQ(app->bundleID, QString::fromLatin1(c.expected)) << c.identifier;
        }
    }
    // Compares the whole record: looking up an alias returns the canonical identifier with its
    // name and kind, not the alias that was passed in.
    EXPECT_EQ(MeetingDetectionCatalog::app("com.microsoft.teams2"),
              (MeetingDetectionApp{"com.microsoft.teams", "Teams", MeetingDetectionAppKind::meeting}));
}

TEST(MeetingDetectionCatalogTest, FirstUseFromSeveralThreadsAgrees) {
    std::atomic<int> matches{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < 4; ++i) {
        // The lambda captures the counter by reference, which holds because the threads are joined
        // before the test returns. The workers just count, and the check runs on the main thread.
        threads.emplace_back(QThread::create([&] {
            if (MeetingDetectionCatalog::app("chrome") && MeetingDetectionCatalog::app("zoom")) {
                ++matches;
            }
        }));
        threads.back()->start();
    }
    for (auto& thread : threads) {
        // A QThread must not be destroyed while it runs, and the count is final once the four
        // threads have finished.
        thread->wait();
    }
    EXPECT_EQ(matches.load(), 4);
}

TEST(MeetingDetectionAccountPolicyTest, OffersRecordingOnlyToAnAccountThatMayRecordLive) {
    APIEntitlement realtime;
    realtime.limits.realtimeEnabled = true;
    APIEntitlement batchOnly;
    batchOnly.limits.realtimeEnabled = false;
    // An advertised update leaves the offer standing, while a refused build blocks it even for an
    // account that is otherwise allowed.
    const UpdateRequirement advertised{UpdateRequirementSource::advertised, std::nullopt};
    const UpdateRequirement refused{UpdateRequirementSource::refused, std::nullopt};
    struct Case {
        const char* name;
        RecordingAuthorization authorization;
        std::optional<UpdateRequirement> requirement;
        bool expected;
    };
    // A missing entitlement counts as permission, whereas one with realtime switched off does not.
    // The quota row carries a realtime entitlement, so its refusal comes from the authorization
    // state and not from the limits.
    const std::vector<Case> cases{
        {"allowed, no entitlement", RecordingAuthorization::allowed(std::nullopt), std::nullopt, true},
        {"allowed, realtime", RecordingAuthorization::allowed(realtime), std::nullopt, true},
        {"allowed, no realtime", RecordingAuthorization::allowed(batchOnly), std::nullopt, false},
        {"allowed, advertised update", RecordingAuthorization::allowed(realtime), advertised, true},
        {"allowed, refused build", RecordingAuthorization::allowed(realtime), refused, false},
        {"allowed without entitlement, refused build", RecordingAuthorization::allowed(std::nullopt), refused,
         false},
        {"quota exceeded", RecordingAuthorization::quotaExceeded(realtime), std::nullopt, false},
        {"signed out", RecordingAuthorization::signedOut(), std::nullopt, false},
        {"grace expired", RecordingAuthorization::graceExpired(), advertised, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeetingDetectionAccountPolicy::offersRecording(c.authorization, c.requirement), c.expected)
            << c.name;
    }
}
