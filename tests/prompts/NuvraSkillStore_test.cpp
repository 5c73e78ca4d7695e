/*
 * Exercises the skill store on real files in a temporary folder. The store asks for its location,
 * the time and the signed-in owner through callbacks that read the fixture's members at each call,
 * so a test can change them after the store is built. Building another store on the same folder
 * shows what really reached the disk. With an owner set, a save also hands a mutation to the
 * handler coroutine, whose deliveries come later, so those tests run the event loop with
 * spinUntil.
 */
#include "foundation/UserDefaults.h"
#include "prompts/NuvraSkillStore.h"
#include "prompts/NuvraSkillStoreError.h"
#include "prompts/NuvraSkillTemplate.h"
#include "support/Coro.h"
#include "support/TempDirFixture.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace corvel::test {
namespace {

class NuvraSkillStoreTest : public TempDirFixture {
protected:
    // The base goes first because location_ is built from its path().
    void SetUp() override {
        TempDirFixture::SetUp();
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        location_ = path(QStringLiteral("data/DivuzoRoredar/nuvra-skills.json"));
    }

    // The callbacks hold the fixture itself, so a store must not outlive the test that made it.
    // Without a handler, saves are only written to disk.
    std::unique_ptr<NuvraSkillStore> makeStore(NuvraSkillStore::MutationHandler handler = {}) {
        return std::make_unique<NuvraSkillStore>(
            defaults_, [this] { return location_; }, [this] { return now_; }, [this] { return owner_; },
            std::move(handler));
    }

    QString folderFile(const char* name) const {
        return QFileInfo(location_).absolutePath() + QLatin1Char('/') + QLatin1String(name);
    }

    // A missing file reads as empty, so an empty result doesn't prove that the file exists.
    QByteArray fileText(const char* name = "nuvra-skills.json") const {
        QFile file(folderFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The folder has to be made here, since the store creates it only on a save. A failed ASSERT
    // leaves just this helper and not the calling test.
    void writeSkillsFile(const QByteArray& json) {
        QDir().mkpath(QFileInfo(location_).absolutePath());
        QFile file(location_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    NuvraSkillDraft templateDraft(const char* id) const {
        for (const NuvraSkillTemplate& entry : NuvraSkillTemplate::catalog(defaults_)) {
            if (entry.id == QLatin1String(id)) {
                return entry.draft;
            }
        }
        // ASSERT macros can't be used in a function that returns a value, so an unknown id is
        // recorded as a failure and an empty draft goes back.
        ADD_FAILURE() << id;
        return {};
    }

    // Whatever is passed as extra replaces the default template id, so a skill given another field
    // has no template unless extra names one. It goes last in the object and must be a valid
    // member without a trailing comma. All arguments are filled in by one call, so a percent sign
    // in a title is not expanded again.
    static QByteArray skillJson(const char* id, const char* title, const char* updatedAt,
                                const char* extra = "\"sourceTemplateID\":\"prd-draft\"") {
        return QStringLiteral(R"({"id":"%1","title":"%2","shortTitle":"%2","subtitle":"s","systemImage":"i",
            "prompt":"p","createdAt":"2026-01-01T00:00:00Z","updatedAt":"%3",%4})")
            .arg(QLatin1String(id), QLatin1String(title), QLatin1String(updatedAt), QLatin1String(extra))
            .toUtf8();
    }

    static QStringList titles(const QList<StoredNuvraSkill>& skills) {
        QStringList out;
        for (const StoredNuvraSkill& skill : skills) {
            out.append(skill.title);
        }
        return out;
    }

    UserDefaults defaults_;
    QString location_;
    // The 400 milliseconds are there to show where the fraction is dropped.
    QDateTime now_ = QDateTime::fromString(QStringLiteral("2026-03-01T09:30:00.400Z"), Qt::ISODateWithMs);
    // No value means that nobody is signed in.
    std::optional<QString> owner_;
};

TEST_F(NuvraSkillStoreTest, TheFirstSaveCreatesTheFolderAndAPrettySortedFile) {
    auto store = makeStore();
    EXPECT_TRUE(store->skills().isEmpty());
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    // Opening a store only reads; the folder appears with the first save.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(location_).absolutePath()));

    const StoredNuvraSkill skill = store->save(templateDraft("risks-and-blockers"));
    // The skill returned by save keeps the milliseconds, though the file below holds whole
    // seconds.
    EXPECT_EQ(skill.createdAt, now_);
    const QByteArray text = fileText();
    EXPECT_TRUE(text.startsWith("[\n    {\n        \"availability\": \"afterMeeting\",\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\"createdAt\": \"2026-03-01T09:30:00Z\"")) << "whole seconds";
    const QByteArray idLine = QByteArray("\"id\": \"") + skill.workspaceID().toUtf8() + QByteArray("\"");
    EXPECT_TRUE(text.contains(idLine));
    EXPECT_EQ(skill.workspaceID(), skill.workspaceID().toUpper());

    EXPECT_EQ(store->visibleSkills().size(), 1);
    const QList<ReusablePrompt> prompts = store->prompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0].id, QStringLiteral("nuvra-skill-") + skill.workspaceID());
    EXPECT_EQ(prompts[0].evidencePolicy, NuvraEvidencePolicy::Cited);
    EXPECT_TRUE(store->contains(QStringLiteral("risks-and-blockers")));
    // contains() compares the template id exactly, capitals included.
    EXPECT_FALSE(store->contains(QStringLiteral("RISKS-and-blockers")));

    auto reopened = makeStore();
    ASSERT_EQ(reopened->skills().size(), 1);
    // The reopened skill has lost its fraction: 09:30:00.400 less 400 milliseconds is 09:30:00.
    EXPECT_EQ(reopened->skills()[0].createdAt, now_.addMSecs(-400));
}

TEST_F(NuvraSkillStoreTest, LoadingSortsByUpdateStablyAndSavingPutsTheNewSkillFirst) {
    // A, C and D share one date, so their order after loading shows whether the sort is stable. C
    // names a template that is not in the catalog and D names none.
    writeSkillsFile(
        "[" + skillJson("00000000-0000-4000-8000-000000000001", "A", "2026-01-01T00:00:00Z") + "," +
        skillJson("00000000-0000-4000-8000-000000000002", "B", "2026-02-01T00:00:00Z") + "," +
        skillJson("00000000-0000-4000-8000-000000000003", "C", "2026-01-01T00:00:00Z",
                  "\"sourceTemplateID\":\"retired-template\"") +
        "," + skillJson("00000000-0000-4000-8000-000000000004", "D", "2026-01-01T00:00:00Z", "\"x\":1") +
        "]");
    // The clock is set before every date in the file, which separates being saved last from having
    // the latest date.
    now_ = QDateTime::fromString(QStringLiteral("2025-01-01T00:00:00Z"), Qt::ISODate);
    auto store = makeStore();
    EXPECT_EQ(titles(store->skills()), (QStringList{"B", "A", "C", "D"}));
    EXPECT_EQ(titles(store->visibleSkills()), (QStringList{"B", "A"}))
        << "no template or a retired one: hidden";
    // A skill can be hidden and still be found by its template id.
    EXPECT_TRUE(store->contains(QStringLiteral("retired-template")));

    NuvraSkillDraft draft;
    draft.title = QStringLiteral("  New ");
    draft.sourceTemplateID = QStringLiteral("prd-draft");
    store->save(draft);
    // Saving puts the new skill in front without sorting. Reopening sorts by update date, so the
    // same skill, dated 2025, then comes last.
    EXPECT_EQ(titles(store->skills()), (QStringList{"New", "B", "A", "C", "D"}));
    EXPECT_EQ(titles(makeStore()->skills()), (QStringList{"B", "A", "C", "D", "New"}));

    const QList<StoredNuvraSkill> before = store->skills();
    // Removing an id that is not in the list does nothing and raises no error.
    store->remove(QUuid::createUuid());
    EXPECT_EQ(store->skills(), before);
    // Index 2 is A, after New and B.
    store->remove(before[2].id);
    EXPECT_EQ(titles(store->skills()), (QStringList{"New", "B", "C", "D"}));
}

TEST_F(NuvraSkillStoreTest, AnUnreadableFileIsReportedAndKeptAsideBeforeItIsReplaced) {
    // One unknown colour makes the whole file unreadable; the store doesn't load the rest and drop
    // the bad field.
    const QByteArray broken = "[" +
                              skillJson("00000000-0000-4000-8000-000000000001", "A", "2026-01-01T00:00:00Z",
                                        "\"color\":\"magenta\"") +
                              "]";
    writeSkillsFile(broken);
    auto store = makeStore();
    EXPECT_TRUE(store->skills().isEmpty());
    ASSERT_TRUE(store->errorMessage());
    EXPECT_TRUE(store->errorMessage()->contains(QStringLiteral("nuvra-skills.json")))
        << store->errorMessage()->toStdString();
    EXPECT_EQ(fileText(), broken) << "loading never touches the file";

    // A successful save clears the error, but first the unreadable file is moved to a name of its
    // own, so its bytes can still be recovered.
    store->save(templateDraft("prd-draft"));
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    // The end of the name varies, hence the wildcard.
    const QStringList aside = QDir(QFileInfo(location_).absolutePath())
                                  .entryList({QStringLiteral("nuvra-skills.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fileText(aside[0].toUtf8().constData()), broken);
    EXPECT_EQ(makeStore()->skills().size(), 1);

    writeSkillsFile("[" + skillJson("00000000-0000-4000-8000-000000000001", "A", "2026-01-01T00:00:00.5Z") +
                    "]");
    EXPECT_TRUE(makeStore()->errorMessage()) << "a date with a fraction is not this store's form";
}

TEST_F(NuvraSkillStoreTest, AFailedWriteChangesNothingAndRecordsNothing) {
    // An owner is needed here, since without one no save would count as a mutation or be
    // delivered.
    owner_ = QStringLiteral("owner");
    int delivered = 0;
    auto store = makeStore([&](QString, NuvraSkillWorkspaceMutation) -> QCoro::Task<void> {
        ++delivered;
        co_return;
    });
    store->save(templateDraft("prd-draft"));
    const QList<StoredNuvraSkill> before = store->skills();
    // The new location treats a regular file as a folder, so neither the folder nor the skills
    // file can be created there, whatever the user's permissions.
    QDir().mkpath(path(QStringLiteral("blocked")));
    QFile blocker(path(QStringLiteral("blocked/file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    location_ = path(QStringLiteral("blocked/file/nuvra-skills.json"));
    EXPECT_THROW(store->save(templateDraft("executive-brief")), NuvraSkillStoreError);
    EXPECT_THROW(store->remove(before[0].id), NuvraSkillStoreError);
    EXPECT_EQ(store->skills(), before);
    EXPECT_TRUE(store->errorMessage());
    // Only the first save counts. A failed write must throw before the list, the generation or the
    // queue changes, or memory and the workspace would hold a skill the disk doesn't have.
    EXPECT_EQ(store->workspaceMutationGeneration(QStringLiteral("owner")), 1);
    spinUntil([&] { return delivered == 1; });
    EXPECT_EQ(delivered, 1);
}

TEST_F(NuvraSkillStoreTest, QuickSavesReachASuspendingHandlerOneAtATimeInOrder) {
    auto signedOut = makeStore([](QString, NuvraSkillWorkspaceMutation) -> QCoro::Task<void> {
        ADD_FAILURE() << "nothing is delivered while nobody is signed in";
        co_return;
    });
    signedOut->save(templateDraft("prd-draft"));
    EXPECT_TRUE(signedOut->managedSkillIDs(QStringLiteral("owner")).isEmpty());
    // Both stores use the same files, so the first is gone before the second loads them. The skill
    // saved while signed out remains on disk and belongs to no account.
    signedOut.reset();

    owner_ = QStringLiteral("owner");
    QStringList log;
    int running = 0;
    // The parameters are taken by value, so they are copied into the coroutine's frame and last
    // through the sleep.
    auto store = makeStore([&](QString ownerID, NuvraSkillWorkspaceMutation mutation) -> QCoro::Task<void> {
        EXPECT_EQ(running, 0) << "one delivery at a time";
        ++running;
        const QString name = mutation.kind == NuvraSkillWorkspaceMutation::Kind::Upsert
                                 ? mutation.skill.title
                                 : QStringLiteral("delete");
        log.append(ownerID + QLatin1Char(':') + name + QStringLiteral(" start"));
        // The pause gives a second delivery time to start; if it did, running would already be 1
        // and the log would mix their lines.
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        log.append(name + QStringLiteral(" end"));
        --running;
    });
    NuvraSkillDraft draft = templateDraft("prd-draft");
    // The same draft is saved three times. A shared template id doesn't replace the earlier skill,
    // so three skills result.
    for (const char* title : {"one", "two", "three"}) {
        draft.title = QString::fromLatin1(title);
        store->save(draft);
    }
    // The generation rises with the save itself, without waiting for the deliveries, which are
    // still going on.
    EXPECT_EQ(store->workspaceMutationGeneration(QStringLiteral("owner")), 3);
    EXPECT_EQ(store->activeWorkspaceOwnerID(), QStringLiteral("owner"));
    // There are 3 and not 4, because the skill saved while signed out was not taken over by
    // signing in alone.
    EXPECT_EQ(store->managedSkillIDs(QStringLiteral("owner")).size(), 3);
    EXPECT_EQ(titles(store->workspaceSkills(QStringLiteral("owner"))), (QStringList{"three", "two", "one"}));
    ASSERT_TRUE(spinUntil([&] { return log.size() == 6; }));
    EXPECT_EQ(log, (QStringList{"owner:one start", "one end", "owner:two start", "two end",
                                "owner:three start", "three end"}));
    // Both side files are objects keyed by owner, each holding an array with one entry per skill.
    const QJsonObject ids = QJsonDocument::fromJson(fileText("nuvra-workspace-skill-ids.json")).object();
    EXPECT_EQ(ids.value(QStringLiteral("owner")).toArray().size(), 3);
    const QJsonObject snapshots =
        QJsonDocument::fromJson(fileText("nuvra-workspace-skill-presentations.json")).object();
    EXPECT_EQ(snapshots.value(QStringLiteral("owner")).toArray().size(), 3);
}

TEST_F(NuvraSkillStoreTest, DestroyingTheStoreWhileADeliveryIsHeldIsSafe) {
    owner_ = QStringLiteral("owner");
    bool release = false;
    int started = 0;
    int finished = 0;
    // A coroutine lambda reaches its captures through the handler object, so that object has to
    // outlive the store for as long as a delivery is running.
    auto store = makeStore([&](QString, NuvraSkillWorkspaceMutation) -> QCoro::Task<void> {
        ++started;
        while (!release) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }
        ++finished;
    });
    store->save(templateDraft("prd-draft"));
    // This second mutation waits behind the held one and must be dropped with the store.
    store->save(templateDraft("executive-brief"));
    ASSERT_TRUE(spinUntil([&] { return started == 1; })) << "the first delivery is held";
    store.reset();
    release = true;
    // The delivery uses this test's local variables by reference, so it has to end before the test
    // returns.
    ASSERT_TRUE(spinUntil([&] { return finished >= 1; }));
    // The condition is never true, so this just runs the event loop up to the limit, giving a
    // wrongly started second delivery the chance to show itself.
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(finished, 1) << "the held delivery ends; the one queued behind it does not start";
    EXPECT_EQ(started, 1);
}

} // namespace
} // namespace corvel::test
