/*
 * Checks that a discarded recording stays hidden across restarts of the app, and for how long the
 * discard is remembered. Each AppRun loads its defaults from one shared file and writes them back
 * when it is destroyed, so a restart is the end of one run followed by the start of another. Runs
 * must therefore not overlap, or the later one reads the file before the earlier one has written
 * it.
 */
#include "detection/pending/DiscardedRecordingStore.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/UserDefaults.h"
#include "support/ManualClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace corvel {
namespace {

using State = APIRecordingItem::State;

const QString kOwner = QStringLiteral("user-1");
const QString kOtherOwner = QStringLiteral("user-2");

APIRecordingItem failedRow(const QUuid& clientID) {
    APIRecordingItem item;
    item.clientID = clientID;
    item.title = QStringLiteral("Cut short");
    item.state = State::failed;
    item.error = APIRecordingFinalizationStatus::Failure::truncated;
    item.startedAt = QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
    item.updatedAt = item.startedAt;
    item.audioAvailable = true;
    return item;
}

// One run of the app: its defaults read from the file the run before wrote, and the pending meetings
// keeping their discards there.
struct AppRun {
    explicit AppRun(const QString& file)
        : defaults(file) {
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        model.keepDiscardsIn(defaults);
    }
    // The next run knows only what is in the file, so the defaults are written out before this one
    // is gone.
    ~AppRun() { defaults.flush(); }

    // Hands the model a listing for the owner, then tells whether the given recording is still
    // among its meetings.
    bool lists(const QList<QUuid>& listed, const QUuid& clientID, const QString& owner = kOwner) {
        QList<APIRecordingItem> rows;
        for (const QUuid& id : listed) {
            rows.append(failedRow(id));
        }
        model.replaceServerRecordings(rows, owner, std::nullopt, {}, {});
        return model.containsMeeting(clientID);
    }

    ManualClock clock;
    UserDefaults defaults;
    // Holds references to the clock and defaults, so it is declared after them and destroyed
    // before them.
    PendingMeetingsModel model{clock, defaults};
};

class DiscardedRecordings : public ::testing::Test {
protected:
    std::unique_ptr<AppRun> restart() {
        return std::make_unique<AppRun>(dir_.filePath(QStringLiteral("defaults.json")));
    }

    QTemporaryDir dir_;
};

TEST_F(DiscardedRecordings, StayOutOfTheListingAcrossRestartsUntilTheServiceListsThemNoMore) {
    const QUuid discarded = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    // The temporary run ends with this statement, which writes the discard to the file before the
    // first step reads it.
    restart()->model.discardRecording(discarded, kOwner);

    // The steps share one history. A discard is forgotten only after it has been listed once and a
    // later, non-empty listing for the same owner lacks it. An absence before the first sighting,
    // an empty listing or another owner's listing leaves it remembered.
    struct Step {
        const char* name;
        QString owner;
        QList<QUuid> listed;
        bool remembered;
    };
    // Each listing comes in a run of its own.
    const Step steps[] = {
        {"not listed yet: the service has not seen the cut stream", kOwner, {other}, true},
        {"listed as failed", kOwner, {discarded, other}, true},
        {"an emptied cache lists nothing", kOwner, {}, true},
        {"another account's listing", kOtherOwner, {other}, true},
        {"listed again", kOwner, {discarded}, true},
        {"the service lists it no more", kOwner, {other}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        auto run = restart();
        EXPECT_FALSE(run->lists(step.listed, discarded, step.owner)) << "a discard holds for the whole run";
        EXPECT_EQ(DiscardedRecordingStore(run->defaults).clientIDs().contains(discarded), step.remembered);
    }
    EXPECT_TRUE(restart()->lists({discarded}, discarded)) << "forgotten, it is an ordinary listed run";
}

TEST_F(DiscardedRecordings, AnOwnersRunsNeverListedAreBounded) {
    auto run = restart();
    QList<QUuid> ids;
    // Runs one past the maximum, so exactly one discard has to give way.
    for (qsizetype i = 0; i <= DiscardedRecordingStore::kMaximumPerOwner; ++i) {
        ids.append(QUuid::createUuid());
        run->model.discardRecording(ids.last(), kOwner);
    }
    run->model.discardRecording(QUuid::createUuid(), kOtherOwner);
    // Ended explicitly: in a plain assignment the new run would be built, and would read the file,
    // before the old one was destroyed and had written it.
    run.reset();
    run = restart();
    const QSet<QUuid> kept = DiscardedRecordingStore(run->defaults).clientIDs();
    EXPECT_FALSE(kept.contains(ids.first())) << "the oldest leaves first";
    EXPECT_TRUE(kept.contains(ids.last()));
    // The first owner is at the maximum and the other owner's single discard comes on top.
    EXPECT_EQ(kept.size(), DiscardedRecordingStore::kMaximumPerOwner + 1) << "each owner has its own bound";
}

} // namespace
} // namespace corvel
