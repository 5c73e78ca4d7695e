#include "notes/workspace/WorkspaceSyncFixture.h"

#include "prompts/NuvraSkillStore.h"
#include "prompts/NuvraSkillTemplate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/stat.h>

namespace corvel::test {
namespace {

class NuvraSkillSyncTest : public WorkspaceSyncFixture {
protected:
    // The owner is cleared after the base has set itself up, so each test starts signed out.
    void SetUp() override {
        WorkspaceSyncFixture::SetUp();
        defaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        signedInOwner_.clear();
    }

    // The store's callbacks use the engine and the defaults of the base fixture, so the store has
    // to go before they are torn down.
    void TearDown() override {
        skills_.reset();
        WorkspaceSyncFixture::TearDown();
    }

    QString skillsFolder() const { return path(QStringLiteral("data/DivuzoRoredar")); }

    // The store is made on first use, so a test can set the owner beforehand. The same store then
    // serves the whole test unless skills_ is reset.
    NuvraSkillStore& skills() {
        if (!skills_) {
            skills_ = std::make_unique<NuvraSkillStore>(
                *defaults_,
                [this]() -> QString { return skillsFolder() + QStringLiteral("/nuvra-skills.json"); },
                [this] { return now_ = now_.addSecs(1); },
                [this]() -> std::optional<QString> {
                    // The fixture marks signed out with an empty string, while the store expects
                    // no value at all.
                    if (signedInOwner_.isEmpty()) {
                        return std::nullopt;
                    }
                    return signedInOwner_;
                },
                [this](QString owner, NuvraSkillWorkspaceMutation mutation) -> QCoro::Task<void> {
                    // The handler waits until the engine has queued the change. Sending it to the
                    // server is the engine's own work, so tests have to wait for the row to appear
                    // there.
                    WorkspaceSyncEngine& syncEngine = engine();
                    if (mutation.kind == NuvraSkillWorkspaceMutation::Kind::Upsert) {
                        co_await syncEngine.queueSkillUpsert(mutation.skill, owner);
                    } else {
                        co_await syncEngine.queueSkillDeletion(mutation.id, mutation.updatedAt, owner);
                    }
                });
        }
        return *skills_;
    }

    // The owner is set before the sync starts, so that the store's owner callback and the account
    // being synchronised agree.
    void signIn(const QString& owner) {
        signedInOwner_ = owner;
        run(skills().synchronizeWorkspace(owner, &store(), &engine()));
    }

    StoredNuvraSkill saveTemplate(const char* id, const char* title) {
        // The loop copies each template, so changing the title leaves the catalog as it is.
        for (NuvraSkillTemplate entry : NuvraSkillTemplate::catalog(*defaults_)) {
            if (entry.id == QLatin1String(id)) {
                entry.draft.title = QString::fromLatin1(title);
                return skills().save(entry.draft);
            }
        }
        ADD_FAILURE() << id;
        return {};
    }

    // A missing file gives an empty object, so a check for emptiness holds before the first write
    // too.
    QJsonObject fileObject(const char* name) const {
        QFile file(skillsFolder() + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    // Reads the titles in the order of the file itself, without the sort that loading a store
    // would apply.
    QStringList fileTitles() const {
        QFile file(skillsFolder() + QStringLiteral("/nuvra-skills.json"));
        QStringList out;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QJsonValue& skill : QJsonDocument::fromJson(file.readAll()).array()) {
                out.append(skill.toObject().value(QStringLiteral("title")).toString());
            }
        }
        return out;
    }

    static QStringList titles(const QList<StoredNuvraSkill>& list) {
        QStringList out;
        for (const StoredNuvraSkill& skill : list) {
            out.append(skill.title);
        }
        return out;
    }

    QStringList snapshotTitles(const QString& owner) const {
        QStringList out;
        for (const QJsonValue& skill :
             fileObject("nuvra-workspace-skill-presentations.json").value(owner).toArray()) {
            out.append(skill.toObject().value(QStringLiteral("title")).toString());
        }
        return out;
    }

    // The clock moves on one second at each reading, so no two saves share a date and the
    // newest-first order is definite.
    QDateTime now_ = at(1000);
    std::unique_ptr<NuvraSkillStore> skills_;
};

TEST_F(NuvraSkillSyncTest, LocalSkillsJoinTheFirstAccountAndEachAccountKeepsItsOwn) {
    // Nobody is signed in yet, so this skill is saved without an owner and no id is recorded.
    const StoredNuvraSkill local = saveTemplate("prd-draft", "Local");
    EXPECT_TRUE(fileObject("nuvra-workspace-skill-ids.json").isEmpty());

    signIn(kOwner);
    EXPECT_EQ(titles(skills().skills()), QStringList{"Local"});
    // Adoption keeps the skill's id, so the local copy, the id file and the server row all speak
    // of the same skill.
    EXPECT_EQ(skills().managedSkillIDs(kOwner), QSet<QUuid>{local.id});
    EXPECT_EQ(fileObject("nuvra-workspace-skill-ids.json").value(kOwner).toArray(),
              QJsonArray{local.workspaceID()});
    EXPECT_EQ(snapshotTitles(kOwner), QStringList{"Local"});
    const standin::StandInWorkspace::Entity* pushed =
        workspace_.entity(kOwner, QStringLiteral("skill"), local.workspaceID());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->fields.value(QStringLiteral("name")).value, QJsonValue(QStringLiteral("Local")));
    EXPECT_EQ(pushed->fields.value(QStringLiteral("color")).value, QJsonValue(QStringLiteral("purple")));
    // An empty journal shows that the push was accepted and nothing is left to send.
    EXPECT_TRUE(run(store().pendingJournal(kOwner)).isEmpty());

    // This skill is saved while signed in, so it reaches the server through the handler, with no
    // further sync.
    const StoredNuvraSkill mine = saveTemplate("executive-brief", "Mine");
    ASSERT_TRUE(
        spinUntil([&] { return workspace_.entity(kOwner, QStringLiteral("skill"), mine.workspaceID()); }));
    // The count is 1 for "Mine" alone: taking over "Local" at sign-in was not a mutation by the
    // user.
    EXPECT_EQ(skills().workspaceMutationGeneration(kOwner), 1);

    // The owner goes first, and then the list is emptied. The account's skills leave the shown
    // list and its file but stay in the snapshot, from which they can return.
    signedInOwner_.clear();
    skills().showLocalOnlySkills();
    EXPECT_TRUE(skills().skills().isEmpty());
    EXPECT_TRUE(fileTitles().isEmpty());
    EXPECT_EQ(snapshotTitles(kOwner), (QStringList{"Mine", "Local"}));

    saveTemplate("prd-draft", "Second local");
    // Only the skill saved while signed out joins the second account. If the first account's
    // skills were still in the list, they would be handed over as well.
    signIn(kOtherOwner);
    EXPECT_EQ(titles(skills().skills()), QStringList{"Second local"});
    EXPECT_EQ(fileObject("nuvra-workspace-skill-ids.json").value(kOtherOwner).toArray().size(), 1);
    EXPECT_EQ(fileObject("nuvra-workspace-skill-ids.json").value(kOwner).toArray().size(), 2);
    EXPECT_EQ(workspace_.entities(kOtherOwner).size(), 1);
    EXPECT_EQ(workspace_.entities(kOwner).size(), 2) << "the local skill went to the signed-in account only";

    signedInOwner_.clear();
    skills().showLocalOnlySkills();
    signIn(kOwner);
    // The first account gets back its own two skills, without "Second local".
    EXPECT_EQ(titles(skills().skills()), (QStringList{"Mine", "Local"}));
}

// Every sync wrote the three skill files again, unchanged, and each write waits on the main thread until
// the disk holds it (hundreds of milliseconds on a busy disk: the window's longest turns after its
// syncs). A sync that changes nothing leaves them as they are; a change still replaces its file.
TEST_F(NuvraSkillSyncTest, ASyncThatChangesNothingLeavesTheSkillFilesAsTheyAre) {
    const StoredNuvraSkill local = saveTemplate("prd-draft", "Local");
    signIn(kOwner);
    ASSERT_NE(workspace_.entity(kOwner, QStringLiteral("skill"), local.workspaceID()), nullptr);
    const QStringList names{QStringLiteral("nuvra-skills.json"),
                            QStringLiteral("nuvra-workspace-skill-ids.json"),
                            QStringLiteral("nuvra-workspace-skill-presentations.json")};
    // A file written again is a new file renamed over the old one: another inode.
    const auto inodes = [&] {
        QList<quint64> out;
        for (const QString& name : names) {
            struct stat info {};
            const QByteArray file = QFile::encodeName(skillsFolder() + QLatin1Char('/') + name);
            // Zero stands for a file that can't be found, so the check below fails if any of the
            // three is missing; otherwise two missing files would look unchanged.
            out.append(::stat(file.constData(), &info) == 0 ? static_cast<quint64>(info.st_ino) : 0);
        }
        return out;
    };
    const QList<quint64> before = inodes();
    ASSERT_FALSE(before.contains(0));

    for (int sync = 0; sync < 2; ++sync) {
        run(skills().synchronizeWorkspace(kOwner, &store(), &engine()));
        // The check comes after each sync and not just at the end, because a second rewrite could
        // be given the inode number that the first one had freed.
        EXPECT_EQ(inodes(), before) << sync;
    }
    EXPECT_EQ(titles(skills().skills()), QStringList{"Local"});

    saveTemplate("executive-brief", "Mine");
    // This proves that the comparison can notice a write: a changed list does replace its file.
    EXPECT_NE(inodes().constFirst(), before.constFirst());
    EXPECT_EQ(fileTitles(), (QStringList{"Mine", "Local"}));
}

TEST_F(NuvraSkillSyncTest, RowsFromOtherDevicesWinAndDeletedRowsLeave) {
    // The owner is set before the saves, so both skills belong to the account from the start and
    // are not adopted at sign-in.
    signedInOwner_ = kOwner;
    const StoredNuvraSkill renamed = saveTemplate("prd-draft", "Before");
    const StoredNuvraSkill gone = saveTemplate("executive-brief", "Gone");
    signIn(kOwner);
    ASSERT_EQ(skills().skills().size(), 2);

    const QString foreignID = QStringLiteral("0d9e8f7a-6b5c-4d3e-a2f1-0e9d8c7b6a59");
    // The edit is dated after the local save, so its fields replace the local ones.
    workspace_.editFromAnotherDevice(kOwner, QStringLiteral("skill"), renamed.workspaceID(),
                                     QJsonObject{{QStringLiteral("name"), QStringLiteral("After")},
                                                 {QStringLiteral("prompt"), QStringLiteral("new prompt")},
                                                 {QStringLiteral("color"), QStringLiteral("magenta")}},
                                     at(5000));
    // This row carries no fields, only the deletion mark in the last argument.
    workspace_.editFromAnotherDevice(kOwner, QStringLiteral("skill"), gone.workspaceID(), {}, at(5001), true);
    workspace_.editFromAnotherDevice(kOwner, QStringLiteral("skill"), foreignID,
                                     QJsonObject{{QStringLiteral("name"), QStringLiteral("Foreign")},
                                                 {QStringLiteral("prompt"), QStringLiteral("p")}},
                                     at(4000));
    // An id that is not a UUID can't become a skill. The row is skipped, and it must not make the
    // sync fail or hold back the other rows.
    workspace_.editFromAnotherDevice(kOwner, QStringLiteral("skill"), QStringLiteral("not-a-uuid"),
                                     QJsonObject{{QStringLiteral("name"), QStringLiteral("Broken")},
                                                 {QStringLiteral("prompt"), QStringLiteral("p")}},
                                     at(4000));
    run(skills().synchronizeWorkspace(kOwner, &store(), &engine()));

    EXPECT_EQ(titles(skills().skills()), (QStringList{"After", "Foreign"}));
    const StoredNuvraSkill& after = skills().skills()[0];
    // The row has no short title of its own, so the new name is used for both.
    EXPECT_EQ(after.shortTitle, QStringLiteral("After"));
    EXPECT_EQ(after.prompt, QStringLiteral("new prompt"));
    // The skills file is refused as a whole for this colour name, but a row from the server gets
    // Accent instead and stays usable.
    EXPECT_EQ(after.color, AssistantSkillColor::Accent);
    // The row doesn't carry the template or the creation date, so both come from the local copy.
    // Losing the template would hide the skill.
    EXPECT_EQ(after.sourceTemplateID, renamed.sourceTemplateID);
    EXPECT_EQ(after.createdAt, renamed.createdAt);
    EXPECT_EQ(after.updatedAt, at(5000));
    const StoredNuvraSkill& foreign = skills().skills()[1];
    EXPECT_EQ(foreign.id, QUuid::fromString(foreignID));
    // A skill first seen in a row has no local copy to draw on, so its subtitle and image are
    // defaults and it has no template.
    EXPECT_EQ(foreign.subtitle, QStringLiteral("Synced from your workspace"));
    EXPECT_EQ(foreign.systemImage, QStringLiteral("text.bubble"));
    EXPECT_EQ(foreign.sourceTemplateID, std::nullopt);
    // Without a template "Foreign" is not shown, yet it is still managed and kept in the snapshot,
    // so being hidden must not be taken for being deleted.
    EXPECT_EQ(titles(skills().visibleSkills()), QStringList{"After"});
    EXPECT_EQ(skills().managedSkillIDs(kOwner), (QSet<QUuid>{renamed.id, foreign.id}));
    EXPECT_EQ(snapshotTitles(kOwner), (QStringList{"After", "Foreign"}));
}

TEST_F(NuvraSkillSyncTest, SkillsSavedWhileTheSyncIsHeldStayVisible) {
    signIn(kOwner);
    service_->scriptFault("GET", QStringLiteral("/v1/sync"), standin::StandInFault::delay(400), 1);
    // Signing in has already pulled, so the wait below compares with this count to catch the new
    // pull.
    const int pullsBefore = pulls();
    auto syncing = startTask(skills().synchronizeWorkspace(kOwner, &store(), &engine()));
    ASSERT_TRUE(spinUntil([&] { return pulls() > pullsBefore; }));
    // Both saves happen while the pull is held, so its answer may lack them. The merge must not
    // read that absence as a deletion.
    saveTemplate("prd-draft", "During one");
    saveTemplate("executive-brief", "During two");
    ASSERT_TRUE(spinUntil([&] { return syncing->done(); }));
    // The error is checked before the lists, since a failed sync would leave them alone and let
    // the test pass for the wrong reason.
    ASSERT_FALSE(syncing->error) << "the sync failed";
    EXPECT_EQ(titles(skills().visibleSkills()), (QStringList{"During two", "During one"}));
    EXPECT_EQ(skills().managedSkillIDs(kOwner).size(), 2);
    EXPECT_EQ(snapshotTitles(kOwner), (QStringList{"During two", "During one"}));
}

TEST_F(NuvraSkillSyncTest, AnOfflineSyncKeepsTheAdoptionAndReconcilesNothing) {
    saveTemplate("prd-draft", "Local");
    signedInOwner_ = kOwner;
    // Only the push fails. The id was recorded before it, so the adoption stands and the change
    // waits in the journal for a later sync.
    service_->scriptFault(
        "POST", QStringLiteral("/v1/sync"),
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("down")), 10);
    EXPECT_ANY_THROW(run(skills().synchronizeWorkspace(kOwner, &store(), &engine())));
    EXPECT_EQ(skills().managedSkillIDs(kOwner).size(), 1);
    EXPECT_EQ(run(store().pendingJournal(kOwner)).size(), 1);
    // With no answer from the server nothing is reconciled, so the skill missing there is not
    // removed here.
    EXPECT_EQ(titles(skills().skills()), QStringList{"Local"});
}

TEST_F(NuvraSkillSyncTest, DestroyingTheStoreMidSyncEndsTheSync) {
    signedInOwner_ = kOwner;
    saveTemplate("prd-draft", "Local");
    service_->scriptFault("GET", QStringLiteral("/v1/sync"), standin::StandInFault::delay(300), 1);
    auto syncing = startTask(skills().synchronizeWorkspace(kOwner, &store(), &engine()));
    // This test has not pulled before, so any pull at all belongs to the sync under test.
    ASSERT_TRUE(spinUntil([&] { return pulls() > 0; }));
    // The store goes while its own coroutine waits for the held answer. When the answer comes, the
    // sync has to end with an error instead of going on with a store that no longer exists.
    skills_.reset();
    ASSERT_TRUE(spinUntil([&] { return syncing->done(); }));
    EXPECT_TRUE(syncing->error);
}

} // namespace
} // namespace corvel::test
