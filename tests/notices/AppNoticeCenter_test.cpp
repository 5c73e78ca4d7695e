/*
 * Checks the notice centre first against an in-memory store and then against the store that writes
 * JSON files. `publish` puts a notice on the live list and, as set up here, files it in the inbox
 * too, while `publishToInbox` fills the inbox alone. Attaching an owner loads that owner's saved
 * inbox, merges in what was filed before sign-in and saves the result. File writes are queued, so
 * tests that look at the disk or the log flush the store first.
 */
#include "notices/AppNoticeCenter.h"
#include "notices/FileAppNoticeInboxStore.h"

#include "support/Coro.h"
#include "support/LogCapture.h"
#include "support/TempDirFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using namespace corvel;

namespace {

const QDateTime t0(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

// Title and message come from the key, so two calls with the same key differ only in their id
// unless a test changes more. That makes the second one a repeat in content.
AppNotice notice(const QString& key, AppNoticeCategory category = AppNoticeCategory::recordingNotice,
                 AppNoticePriority priority = AppNoticePriority::actionable, const QDateTime& createdAt = t0,
                 bool filesInInbox = true) {
    AppNotice n;
    n.id = QUuid::createUuid();
    n.deduplicationKey = key;
    n.category = category;
    n.priority = priority;
    n.title = QStringLiteral("Title ") + key;
    n.message = QStringLiteral("Message ") + key;
    n.createdAt = createdAt;
    n.deliveryChannels = {AppNoticeDeliveryChannel::menuBar};
    n.filesInInbox = filesInInbox;
    return n;
}

// Keeps the order of the list, so comparing keys checks the order as well as the members.
QStringList keys(const QList<AppNotice>& notices) {
    QStringList result;
    for (const AppNotice& n : notices) {
        result << n.deduplicationKey;
    }
    return result;
}

// An in-memory store that counts what the centre asks of it.
class CountingStore : public AppNoticeInboxPersisting {
public:
    std::optional<AppNoticeInboxSnapshot> load(const QString& ownerID) override {
        ++loads;
        const auto found = files.find(ownerID);
        // An owner never saved gives nullopt, which is different from a saved but empty inbox.
        return found == files.end() ? std::nullopt : std::optional(found->second);
    }
    void save(const AppNoticeInboxSnapshot& snapshot, const QString& ownerID) override {
        ++saves;
        files[ownerID] = snapshot;
    }
    std::map<QString, AppNoticeInboxSnapshot> files;
    int loads = 0;
    int saves = 0;
};

class AppNoticeCenterTest : public ::testing::Test {
protected:
    // The centre's clock reads this, so time stands at `t0` unless a test moves it.
    QDateTime now_ = t0;
    std::shared_ptr<CountingStore> store_ = std::make_shared<CountingStore>();
    // Declared last because it is built with `store_` and its clock reads `now_`; both must exist
    // before it and outlive it.
    AppNoticeCenter center_{[this] { return now_; }, 30, store_};
};

} // namespace

// Id, creation time and delivery channels do not count as content. A repeat that differs only in
// these leaves the first notice as it was, in the live list and in the inbox.
TEST_F(AppNoticeCenterTest, RepublishingTheSameContentChangesNothing) {
    const AppNotice first = notice(QStringLiteral("k"));
    center_.publish(first);
    AppNotice again = first;
    again.id = QUuid::createUuid();
    again.createdAt = t0.addSecs(30);
    again.deliveryChannels = {AppNoticeDeliveryChannel::menuBarIcon};
    center_.publish(again);
    ASSERT_EQ(center_.notices().size(), 1);
    EXPECT_EQ(center_.notices().constFirst(), first);
    EXPECT_EQ(center_.inboxNotices().size(), 1);
    EXPECT_EQ(center_.inboxNotices().constFirst().id, first.id);
}

// The two lists order differently. The live list keeps "a" in its first place, while the inbox is
// newest first and goes from b, a to a, b. Everything was read before, so only the changed notice,
// under its new id, is unread.
TEST_F(AppNoticeCenterTest, NewContentReplacesInPlaceAndMovesTheInboxEntryToTheTop) {
    center_.publish(notice(QStringLiteral("a")));
    center_.publish(notice(QStringLiteral("b")));
    center_.setDelivery(AppNoticeDeliveryChannel::menuBarIcon, true, QStringLiteral("a"));
    center_.markInboxRead();
    AppNotice changed = notice(QStringLiteral("a"));
    changed.message = QStringLiteral("new words");
    center_.publish(changed);
    EXPECT_EQ(keys(center_.notices()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(center_.notices().constFirst(), changed);
    EXPECT_EQ(keys(center_.inboxNotices()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(center_.unreadNoticeIDs(), QSet<QUuid>{changed.id});
}

// The clock stands at `t0`. "x" expires exactly then and already counts as expired, while "y" has
// one second left. Expired notices are held back from delivery at once but stay in `notices()`
// until another publish removes them, hence two entries before "z" and y, z after it.
TEST_F(AppNoticeCenterTest, ExpiryIsInclusiveAndExpiredNoticesGoAtTheNextPublish) {
    AppNotice expiring = notice(QStringLiteral("x"));
    expiring.expiresAt = t0;
    AppNotice later = notice(QStringLiteral("y"));
    later.expiresAt = t0.addSecs(1);
    center_.publish(later);
    center_.publish(expiring);
    EXPECT_EQ(keys(center_.deliveredNotices(AppNoticeDeliveryChannel::menuBar)),
              QStringList{QStringLiteral("y")});
    EXPECT_EQ(center_.notices().size(), 2);
    center_.publish(notice(QStringLiteral("z")));
    EXPECT_EQ(keys(center_.notices()), (QStringList{QStringLiteral("y"), QStringLiteral("z")}));
}

// Within one priority the newer notice comes first: "new-actionable", 300 seconds younger,
// precedes "old-actionable". "tie" equals the latter in priority and time, so the order of
// publishing decides.
TEST_F(AppNoticeCenterTest, DeliveredNoticesAreOrderedByPriorityThenAgeThenPublication) {
    center_.publish(notice(QStringLiteral("old-actionable"), AppNoticeCategory::recordingNotice,
                           AppNoticePriority::actionable, t0));
    center_.publish(
        notice(QStringLiteral("urgent"), AppNoticeCategory::recordingFailure, AppNoticePriority::urgent, t0));
    center_.publish(notice(QStringLiteral("new-actionable"), AppNoticeCategory::quotaWarning,
                           AppNoticePriority::actionable, t0.addSecs(300)));
    center_.publish(
        notice(QStringLiteral("tie"), AppNoticeCategory::recordingNotice, AppNoticePriority::actionable, t0));
    AppNotice silent =
        notice(QStringLiteral("silent"), AppNoticeCategory::recordingNotice, AppNoticePriority::urgent);
    // Without a channel the notice is delivered nowhere, although its priority would put it at the
    // top.
    silent.deliveryChannels = {};
    center_.publish(silent);
    EXPECT_EQ(keys(center_.deliveredNotices(AppNoticeDeliveryChannel::menuBar)),
              (QStringList{QStringLiteral("urgent"), QStringLiteral("new-actionable"),
                           QStringLiteral("old-actionable"), QStringLiteral("tie")}));
    EXPECT_TRUE(center_.deliveredNotices(AppNoticeDeliveryChannel::floatingPrompt).isEmpty());
}

TEST_F(AppNoticeCenterTest, SetDeliveryAndResolveTouchOnlyTheLiveList) {
    center_.publish(notice(QStringLiteral("a"), AppNoticeCategory::meetingEnded));
    center_.publish(notice(QStringLiteral("b"), AppNoticeCategory::quotaWarning));
    int changes = 0;
    QObject::connect(&center_, &AppNoticeCenter::noticesChanged, [&] { ++changes; });
    // "a" already has this channel and "missing" names no notice, so neither call changes anything
    // and the signal must stay silent.
    center_.setDelivery(AppNoticeDeliveryChannel::menuBar, true, QStringLiteral("a"));
    center_.setDelivery(AppNoticeDeliveryChannel::menuBar, true, QStringLiteral("missing"));
    EXPECT_EQ(changes, 0);
    center_.setDelivery(AppNoticeDeliveryChannel::menuBar, false, QStringLiteral("a"));
    // A notice that loses its last channel stays on the live list; only `resolve` removes it, by
    // category or by key.
    EXPECT_TRUE(center_.notices().constFirst().deliveryChannels.empty());
    center_.resolve(AppNoticeCategory::meetingEnded);
    center_.resolve(QStringLiteral("b"));
    EXPECT_TRUE(center_.notices().isEmpty());
    EXPECT_EQ(center_.inboxNotices().size(), 2);
}

// With room for one entry, "b" pushes out "a" together with its unread mark, so one unread id is
// left instead of two.
TEST_F(AppNoticeCenterTest, LimitBelowOneActsAsOne) {
    for (const int limit : {0, -5}) {
        AppNoticeCenter center({}, limit);
        center.publishToInbox(notice(QStringLiteral("a")));
        center.publishToInbox(notice(QStringLiteral("b")));
        EXPECT_EQ(keys(center.inboxNotices()), QStringList{QStringLiteral("b")}) << limit;
        EXPECT_EQ(center.unreadNoticeIDs().size(), 1);
    }
}

TEST_F(AppNoticeCenterTest, ReadingWithNothingUnreadSavesNothingButClearingAlwaysSaves) {
    center_.attachInbox(QStringLiteral("owner"));
    // Attaching saves by itself, so the count is taken after it.
    const int saves = store_->saves;
    center_.markInboxRead();
    EXPECT_EQ(store_->saves, saves);
    // The inbox is already empty here, yet clearing still writes it.
    center_.clearInbox();
    EXPECT_EQ(store_->saves, saves + 1);
}

// A finished note is unread but asks for no attention; a stopped recording does, until it is read.
TEST_F(AppNoticeCenterTest, UnreadNeedsAttentionOnlyForUnreadFailuresAndStops) {
    center_.publishToInbox(notice(QStringLiteral("info"), AppNoticeCategory::noteReady));
    EXPECT_FALSE(center_.unreadNeedsAttention());
    center_.publishToInbox(notice(QStringLiteral("stop"), AppNoticeCategory::recordingStopped));
    EXPECT_TRUE(center_.unreadNeedsAttention());
    center_.markInboxRead();
    EXPECT_FALSE(center_.unreadNeedsAttention());
}

TEST_F(AppNoticeCenterTest, TrimmingDropsTheOldestAndItsUnreadMark) {
    AppNoticeCenter center({}, 3);
    const AppNotice oldest = notice(QStringLiteral("1"));
    center.publishToInbox(oldest);
    center.markInboxRead();
    center.publishToInbox(notice(QStringLiteral("2")));
    center.publishToInbox(notice(QStringLiteral("3")));
    // Make only the oldest unread again.
    center.publishToInbox(oldest);
    center.publishToInbox(notice(QStringLiteral("4")));
    const AppNotice fifth = notice(QStringLiteral("5"));
    center.publishToInbox(fifth);
    // With a limit of 3 the inbox goes 3,2,1 and then 1,3,2, since filing the same notice again
    // moves it to the top. "4" makes it 4,1,3 and "5" makes it 5,4,1, so "2" and "3" fall out.
    EXPECT_EQ(keys(center.inboxNotices()),
              (QStringList{QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("1")}));

    // Same key but a new id: it takes the old entry's place at the top, and the unread mark moves
    // from the old id to the new one.
    const AppNotice replacing = notice(QStringLiteral("1"));
    center.publishToInbox(replacing);
    EXPECT_EQ(keys(center.inboxNotices()),
              (QStringList{QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("4")}));
    EXPECT_FALSE(center.unreadNoticeIDs().contains(oldest.id));
    EXPECT_TRUE(center.unreadNoticeIDs().contains(replacing.id));
    // No unread id may outlive its entry, or the unread count would include notices nobody can
    // open.
    for (const QUuid& id : center.unreadNoticeIDs()) {
        EXPECT_TRUE(std::any_of(center.inboxNotices().cbegin(), center.inboxNotices().cend(),
                                [&](const AppNotice& n) { return n.id == id; }));
    }
}

// The first call loads once and saves the merged inbox once; the second finds the owner already
// attached and does neither.
TEST_F(AppNoticeCenterTest, AttachingTheSameOwnerTwiceLoadsAndSavesOnce) {
    center_.attachInbox(QStringLiteral("a"));
    center_.attachInbox(QStringLiteral("a"));
    EXPECT_EQ(store_->loads, 1);
    EXPECT_EQ(store_->saves, 1);
}

class NoticeInboxFileTest : public test::TempDirFixture {
protected:
    QString inboxFolder() const { return path(QStringLiteral("support/NoticeInbox")); }
    std::shared_ptr<FileAppNoticeInboxStore> store_;
    // The store's folder lies in the temporary directory, so the base class must create that
    // first.
    void SetUp() override {
        TempDirFixture::SetUp();
        store_ = std::make_shared<FileAppNoticeInboxStore>(inboxFolder());
    }
    // The file as written once every queued write has run.
    QJsonObject readFile(const QString& owner) const {
        // Without the flush the file could be missing or still hold an earlier state. If it cannot
        // be opened, the check fails and the result is an empty object.
        test::runSync(store_->flush());
        QFile file(store_->filePath(owner));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << owner.toStdString();
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

// Dots and slashes are encoded too, so an owner id with "/../" stays one file name inside the
// folder. Letters outside ASCII are kept, while other characters become one escape for each UTF-8
// byte: the long dash gives %E2%80%94. A lone surrogate has no UTF-8 form, and the name falls back
// to "account.json".
TEST_F(NoticeInboxFileTest, FileNamesPercentEncodeEverythingButLettersMarksAndDigits) {
    EXPECT_EQ(FileAppNoticeInboxStore::fileName(QStringLiteral("user42")), QStringLiteral("user42.json"));
    EXPECT_EQ(FileAppNoticeInboxStore::fileName(QStringLiteral("ana.b@mail.com")),
              QStringLiteral("ana%2Eb%40mail%2Ecom.json"));
    EXPECT_EQ(FileAppNoticeInboxStore::fileName(QString::fromUtf8("Jos\xc3\xa9/../x")),
              QString::fromUtf8("Jos\xc3\xa9%2F%2E%2E%2Fx.json"));
    EXPECT_EQ(FileAppNoticeInboxStore::fileName(QString::fromUtf8("a b\xe2\x80\x94")),
              QStringLiteral("a%20b%E2%80%94.json"));
    EXPECT_EQ(FileAppNoticeInboxStore::fileName(QString(QChar(0xD800))), QStringLiteral("account.json"));
}

// The advisory counts in memory, which makes six unread, but neither it nor its id reaches the
// file, which holds five.
TEST_F(NoticeInboxFileTest, UpdateAdvisoriesStayInMemoryAndUnreadIdsAreWrittenSorted) {
    AppNoticeCenter center({}, 30, store_);
    center.attachInbox(QStringLiteral("owner"));
    center.publishToInbox(notice(QStringLiteral("adv"), AppNoticeCategory::updateAdvisory));
    QList<QUuid> ids;
    for (int i = 0; i < 5; ++i) {
        const AppNotice n = notice(QStringLiteral("n%1").arg(i), AppNoticeCategory::noteReady);
        ids << n.id;
        center.publishToInbox(n);
    }
    EXPECT_EQ(center.unreadNoticeIDs().size(), 6);
    const QJsonObject file = readFile(QStringLiteral("owner"));
    EXPECT_EQ(file.value(QStringLiteral("notices")).toArray().size(), 5);
    QStringList written;
    for (const QJsonValue& id : file.value(QStringLiteral("unreadIDs")).toArray()) {
        written << id.toString();
    }
    QStringList expected;
    for (const QUuid& id : ids) {
        expected << id.toString(QUuid::WithoutBraces).toUpper();
    }
    // Sorted after the change to upper case, the form in which the ids are written. The ids are
    // random, so five written unsorted would match by chance only once in 120 runs.
    expected.sort();
    EXPECT_EQ(written, expected);
}

// Owner A's inbox must survive a switch to B, a sign-out and a return, with the notices from
// before sign-in merged in just once.
TEST_F(NoticeInboxFileTest, OwnerAThenBThenAKeepsAsFileAndMergesPreSignInNotices) {
    // A's stored inbox: five notices, one sharing a key with a pre-sign-in notice.
    AppNoticeInboxSnapshot stored;
    for (int i = 0; i < 5; ++i) {
        stored.notices << notice(QStringLiteral("stored%1").arg(i), AppNoticeCategory::noteReady);
    }
    // The entry shares its key with `before1` and is unread, so the merge has to drop the entry
    // and its unread mark together.
    stored.notices[2].deduplicationKey = QStringLiteral("shared");
    stored.unreadIDs << stored.notices[0].id << stored.notices[2].id;
    store_->save(stored, QStringLiteral("A"));

    AppNoticeCenter center({}, 30, store_);
    const AppNotice before1 = notice(QStringLiteral("shared"), AppNoticeCategory::allowanceRestored);
    const AppNotice before2 = notice(QStringLiteral("early"), AppNoticeCategory::allowanceRestored);
    center.publishToInbox(before1);
    center.publishToInbox(before2);
    // The notices from before sign-in are read, so an unread mark after the merge can come only
    // from the stored file.
    center.markInboxRead();

    center.attachInbox(QStringLiteral("A"));
    // Early notices come first, newest on top, then the stored ones in their order. Two and five
    // make six, because the stored "shared" gives way to the early one.
    const QStringList mergedKeys{QStringLiteral("early"),   QStringLiteral("shared"),
                                 QStringLiteral("stored0"), QStringLiteral("stored1"),
                                 QStringLiteral("stored3"), QStringLiteral("stored4")};
    EXPECT_EQ(keys(center.inboxNotices()), mergedKeys);
    EXPECT_EQ(center.unreadNoticeIDs(), QSet<QUuid>{stored.notices[0].id});
    // Loaded without a flush, so `load` has to reflect a save that was only just asked for.
    EXPECT_EQ(keys(store_->load(QStringLiteral("A"))->notices), mergedKeys);

    // A's entries belong to A and must not be carried into B's inbox as if they were from before
    // sign-in.
    center.attachInbox(QStringLiteral("B"));
    EXPECT_TRUE(center.inboxNotices().isEmpty());
    center.publishToInbox(notice(QStringLiteral("for-b")));
    // Detaching empties the inbox in memory but leaves B's saved one alone, as the load below
    // shows.
    center.attachInbox(std::nullopt);
    EXPECT_TRUE(center.inboxNotices().isEmpty());
    EXPECT_TRUE(center.unreadNoticeIDs().isEmpty());
    EXPECT_EQ(keys(store_->load(QStringLiteral("B"))->notices), QStringList{QStringLiteral("for-b")});

    center.attachInbox(QStringLiteral("A"));
    EXPECT_EQ(keys(center.inboxNotices()), mergedKeys);
    EXPECT_EQ(center.unreadNoticeIDs(), QSet<QUuid>{stored.notices[0].id});
}

TEST_F(NoticeInboxFileTest, OneUnreadableNoticeDoesNotCostTheOthers) {
    AppNoticeInboxSnapshot stored;
    stored.notices << notice(QStringLiteral("good1")) << notice(QStringLiteral("bad"))
                   << notice(QStringLiteral("good2"));
    stored.unreadIDs << stored.notices[1].id << stored.notices[2].id;
    QJsonObject json = stored.toJson();
    QJsonArray notices = json.value(QStringLiteral("notices")).toArray();
    QJsonObject bad = notices[1].toObject();
    // The field is required, so this one entry can no longer be read while the rest of the file
    // stays valid.
    bad.remove(QStringLiteral("filesInInbox"));
    notices[1] = bad;
    json.insert(QStringLiteral("notices"), notices);
    // The file is written by hand before the store has saved anything, so the folder may not exist
    // yet.
    QDir().mkpath(inboxFolder());
    QFile file(store_->filePath(QStringLiteral("A")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(json).toJson());
    // Closing writes out what `QFile` still buffers; the store would otherwise read an incomplete
    // file.
    file.close();

    AppNoticeCenter center({}, 30, store_);
    center.attachInbox(QStringLiteral("A"));
    EXPECT_EQ(keys(center.inboxNotices()), (QStringList{QStringLiteral("good1"), QStringLiteral("good2")}));
    // "bad" was unread as well, but its mark goes with it.
    EXPECT_EQ(center.unreadNoticeIDs(), QSet<QUuid>{stored.notices[2].id});
    // Attaching saves what could be read, so the broken entry is gone from the disk too.
    EXPECT_EQ(readFile(QStringLiteral("A")).value(QStringLiteral("notices")).toArray().size(), 2);
}

TEST_F(NoticeInboxFileTest, AFileWithoutItsRequiredKeysCountsAsAbsentAndIsOverwritten) {
    QDir().mkpath(inboxFolder());
    // Three ways to be unusable: an object without "unreadIDs", text that is not JSON, and JSON
    // whose root is an array.
    for (const QByteArray& content :
         {QByteArray("{\"notices\": []}"), QByteArray("not json"), QByteArray("[]")}) {
        // A write still queued from the previous round could otherwise land on top of the content
        // written below.
        test::runSync(store_->flush());
        QFile file(store_->filePath(QStringLiteral("A")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        EXPECT_FALSE(store_->load(QStringLiteral("A"))) << content.toStdString();
        AppNoticeCenter center({}, 30, store_);
        center.publishToInbox(notice(QStringLiteral("fresh")));
        // With nothing usable stored, the merge leaves just the notice from before sign-in, and
        // the save replaces the bad content.
        center.attachInbox(QStringLiteral("A"));
        const auto reloaded = store_->load(QStringLiteral("A"));
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(keys(reloaded->notices), QStringList{QStringLiteral("fresh")});
    }
}

TEST_F(NoticeInboxFileTest, AFailedWriteIsLoggedWithItsCodeAndTheInboxKeepsWorking) {
    // A plain file where the folder should be makes every write fail.
    QFile blocker(path(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto store = std::make_shared<FileAppNoticeInboxStore>(path(QStringLiteral("blocked/NoticeInbox")));
    test::LogCapture logs;
    AppNoticeCenter center({}, 30, store);
    center.attachInbox(QStringLiteral("A"));
    center.publishToInbox(notice(QStringLiteral("kept")));
    test::runSync(store->flush());
    const QStringList lines = logs.matching(QStringLiteral("notice_inbox.save_failed code="));
    // One line for the save at attach and one for the publish: a failed write does not stop the
    // next from being tried.
    ASSERT_EQ(lines.size(), 2);
    bool numeric = false;
    // Converts everything after "code=", so it succeeds only if the line ends with the number.
    lines.constFirst().mid(QStringLiteral("notice_inbox.save_failed code=").size()).toInt(&numeric);
    EXPECT_TRUE(numeric) << lines.constFirst().toStdString();
    // The entry stays in memory although neither save reached the disk.
    EXPECT_EQ(keys(center.inboxNotices()), QStringList{QStringLiteral("kept")});
}

TEST_F(NoticeInboxFileTest, TheApplicationsStoreLivesInNoticeInboxUnderApplicationSupport) {
    const auto store = FileAppNoticeInboxStore::inApplicationSupport();
    ASSERT_TRUE(store);
    // The part before the folder name depends on the machine, so only the end is compared.
    EXPECT_TRUE(store->directoryPath().endsWith(QStringLiteral("/NoticeInbox")));
}
