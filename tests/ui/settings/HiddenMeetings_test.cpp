/*
 * Exercises the settings page that lists archived meetings, from its model up to keyboard walks
 * over hundreds of cards. A test writes note files into a temporary Archive folder or syncs
 * service notes into the cache, lets the model list them on a pool thread, and then restores or
 * deletes through a pending confirmation. Moves and listings finish later, so the tests spin on
 * model state before checking files, rows and the main list's refresh ID. The fixture counts
 * listings and can hold or fail a chosen one, which makes races repeatable. The second fixture
 * puts the page in a scroll area, where cards are reused for the rows near the view.
 */
#include "notes/workspace/WorkspaceSyncFixture.h"

#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/Coro.h"
#include "support/DrainedEvents.h"
#include "support/FilePermissionsEnforced.h"
#include "support/Screenshots.h"

#include "../DesignTestSupport.h"

#include "foundation/FilePaths.h"
#include "foundation/SerialWorker.h"
#include "notes/MeetingNotesWindowModel.h"
#include "standin/StandInFault.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelIconButton.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/settings/HiddenMeetingCard.h"
#include "ui/settings/HiddenMeetingCardColumn.h"
#include "ui/settings/HiddenMeetingsBlockedFolderCard.h"
#include "ui/settings/HiddenMeetingsDetailPage.h"
#include "ui/settings/HiddenMeetingsDetailPageModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <atomic>

namespace corvel {
namespace {

using test::spinUntil;
using ::testing::IsEmpty;
using Kind = MeetingNotesConfirmationKind;

// The hidden meetings model over a real recordings folder with its archive, the note-file worker, a
// real workspace cache, sync engine and repository on the stand-in, and a real window model.
class HiddenMeetingsTest : public test::WorkspaceSyncFixture {
protected:
    // The base comes first because it provides the defaults and the folder used here. The Archive
    // folder must exist before a test writes into it, since opening a QFile does not create
    // folders, and the recordings path is set before a model can ask for it. English is fixed
    // because many checks compare whole sentences.
    void SetUp() override {
        WorkspaceSyncFixture::SetUp();
        recordings_ = path(QStringLiteral("Recordings"));
        ASSERT_TRUE(QDir().mkpath(recordings_ + QStringLiteral("/Archive")));
        defaults_->setString(QString::fromLatin1(FilePaths::kCustomRecordingsDirectoryKey), recordings_);
        defaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        windowModel_ = std::make_unique<MeetingNotesWindowModel>(recordings_);
    }

    void TearDown() override {
        // Permits come first: a test that stopped early may have left a listing blocked on the
        // gate, and the wait for the pool below would then run into its timeout. The page and the
        // model go next, while the window model they were given a pointer to still exists.
        gate_.release(64);
        page_.reset();
        model_.reset();
        // The listings still on the pool end, and their answers reach nothing, before the folders go.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
        EXPECT_TRUE(test::drainEvents());
        WorkspaceSyncFixture::TearDown();
    }

    // Makes a new set for each model or page, all of them sharing this fixture's state. With a
    // workspace the model gets a repository, and the engine can be left null to stand for a cache
    // that nothing can write back to.
    HiddenMeetingsDetailPageModel::Collaborators collaborators(bool withWorkspace, bool withEngine = true) {
        HiddenMeetingsDetailPageModel::Collaborators made(
            MeetingNotesStore(*defaults_, [this] { return recordings_; }), noteFiles_, *defaults_, *clock_);
        made.windowModel = windowModel_.get();
        if (withWorkspace) {
            made.workspaceNotesRepository = &repository();
            made.workspaceSyncEngine = withEngine ? &engine() : nullptr;
        }
        made.noteOpener = [this](const QUrl& url) { opened_.append(url); };
        // Numbers the listings from 1, so a test picks the next one with listings_ + 1. The folder
        // is read before the hold and before the failure; a held listing thus returns what was
        // true when it began, however much the files change while it waits.
        made.archiveLister = [this](const MeetingNotesStore& store) {
            const int call = ++listings_;
            MeetingNotesLoadResult result = store.loadNotes(MeetingNotesScope::Archived, true);
            if (call == holdListing_) {
                // Set after the read and before blocking. A test that sees the flag knows that the
                // old folder contents are already in hand and that it may start moving files.
                heldListingRead_ = true;
                gate_.acquire(); // what it read stays as it was while the test moves things
            }
            if (call == failListing_) {
                throw MeetingNotesStoreError::unavailable(QStringLiteral("listing broke"));
            }
            return result;
        };
        return made;
    }

    // Replaces the previous model, so a reference from an earlier call is no longer valid after
    // this one.
    HiddenMeetingsDetailPageModel& makeModel(bool withWorkspace = false, bool withEngine = true) {
        model_ = std::make_unique<HiddenMeetingsDetailPageModel>(collaborators(withWorkspace, withEngine));
        return *model_;
    }

    // Relies on the model counting as loading as soon as reloadNotes() returns; otherwise the spin
    // would end at once with the old rows. Returns false when the listing does not end in time.
    bool reloadAndWait(HiddenMeetingsDetailPageModel& model) {
        model.reloadNotes();
        return spinUntil([&] { return !model.isLoading(); });
    }

    // Writes a minimal note, a heading for the title and a Date line for the order. For base
    // "kept" that is Archive/kept.md, and with audio also Archive/kept.wav with 64 zero bytes; the
    // shared base name is what ties the two together when they move.
    QString archived(const QString& base, const QString& title, const QByteArray& date,
                     bool withAudio = false) {
        const QString note = recordings_ + QStringLiteral("/Archive/") + base + QStringLiteral(".md");
        write(note, "# " + title.toUtf8() + "\n- Date: " + date + "\n");
        if (withAudio) {
            write(recordings_ + QStringLiteral("/Archive/") + base + QStringLiteral(".wav"),
                  QByteArray(64, '\0'));
        }
        return note;
    }

    // WriteOnly empties an existing file, so the same call also rewrites a note. A failed open
    // ends this function alone and the calling test goes on, marked as failed. The file is closed
    // when `out` goes out of scope.
    static void write(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QStringList titles() const {
        QStringList shown;
        for (const MeetingNoteItem& note : model_->notes()) {
            shown.append(note.title);
        }
        return shown;
    }

    // Returns a copy, which stays usable after a reload has replaced the model's list. Callers
    // that dereference it directly count on the listing before it having found the title; with two
    // equal titles the first row is taken.
    std::optional<MeetingNoteItem> note(const QString& title) const {
        for (const MeetingNoteItem& item : model_->notes()) {
            if (item.title == title) {
                return item;
            }
        }
        return std::nullopt;
    }

    // The flag has three states, because a note without an "archived" field must be told apart
    // from one that says false. The note exists on the service alone until the engine has synced
    // it into the cache.
    void archivedServiceNote(const QString& id, const QString& title, const QString& startedAt,
                             std::optional<bool> archivedFlag) {
        QJsonObject fields{{QStringLiteral("title"), title},
                           {QStringLiteral("started_at"), startedAt},
                           {QStringLiteral("duration_seconds"), 600}};
        if (archivedFlag) {
            fields.insert(QStringLiteral("archived"), *archivedFlag);
        }
        workspace_.editFromAnotherDevice(kOwner, QStringLiteral("note"), id, fields, at(50));
    }

    QString recordings_;
    SerialWorker noteFiles_{QStringLiteral("hidden-note-files-test")};
    std::unique_ptr<MeetingNotesWindowModel> windowModel_;
    std::unique_ptr<HiddenMeetingsDetailPageModel> model_;
    std::unique_ptr<test::Host> page_;
    QList<QUrl> opened_;
    // Atomic because the lister counts on a pool thread while the test reads the number to choose
    // the next listing.
    std::atomic<int> listings_{0};
    std::atomic<bool> heldListingRead_{false};
    // Listings are numbered from 1, so -1 matches none of them. Set it before starting the listing
    // it is meant for, as the lister reads it from another thread.
    int holdListing_ = -1;
    int failListing_ = -1;
    // Starts without permits, so a held listing blocks until a test or TearDown releases one.
    QSemaphore gate_;
};

TEST_F(HiddenMeetingsTest, ConfirmedRestoreMovesNoteAndAudioAndBumpsTheMainListWhileDeleteTrashes) {
    const QString kept =
        archived(QStringLiteral("kept"), QStringLiteral("Kept"), "2026-01-02T09:00:00Z", true);
    archived(QStringLiteral("gone"), QStringLiteral("Gone"), "2026-01-01T09:00:00Z", true);
    // The byte e9 followed by a line break is not valid UTF-8. The note is still listed, as the
    // third row, and causes the warning checked below.
    write(recordings_ + QStringLiteral("/Archive/broken.md"), "# Caf\xe9\n");
    HiddenMeetingsDetailPageModel& model = makeModel();
    ASSERT_TRUE(reloadAndWait(model));
    ASSERT_EQ(model.notes().size(), 3);
    EXPECT_EQ(model.warningMessage(),
              "Some notes could not be read completely and are shown with what could be read.");

    // The ID is a token that changes when the main list is asked to refresh, so comparing it
    // before and after tells whether the request was made.
    const QUuid mainBefore = windowModel_->mainListRefreshRequestID();
    model.requestUnarchive(*note("Kept"));
    ASSERT_TRUE(model.pendingConfirmation());
    EXPECT_EQ(model.pendingConfirmation()->kind, Kind::unarchive);
    EXPECT_EQ(model.pendingConfirmation()->notePath, kept);
    EXPECT_TRUE(QFileInfo::exists(kept)) << "nothing moves before the answer";
    model.confirmPendingConfirmation();
    EXPECT_FALSE(model.pendingConfirmation());
    model.confirmPendingConfirmation(); // nothing left: nothing happens
    // Confirming only starts the move; the files are checked after the model reports that it has
    // finished.
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote(); }));
    EXPECT_TRUE(QFileInfo::exists(recordings_ + QStringLiteral("/kept.md")));
    EXPECT_TRUE(QFileInfo::exists(recordings_ + QStringLiteral("/kept.wav")));
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_NE(windowModel_->mainListRefreshRequestID(), mainBefore);
    EXPECT_FALSE(note("Kept"));
    EXPECT_FALSE(model.errorMessage());

    // Deleting asks, then reaches the Trash with the audio; the main list is not told.
    const QUuid mainAfterRestore = windowModel_->mainListRefreshRequestID();
    model.requestDelete(*note("Gone"));
    ASSERT_TRUE(model.pendingConfirmation());
    EXPECT_EQ(model.pendingConfirmation()->kind, Kind::deleteFromArchive);
    model.confirmPendingConfirmation();
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote(); }));
    QStringList trashed;
    for (QDirIterator it(path(QStringLiteral("data/Trash/files")), QDir::Files); it.hasNext();) {
        trashed.append(QFileInfo(it.next()).fileName());
    }
    // A directory iterator promises no order, so the names are sorted before they are compared.
    trashed.sort();
    EXPECT_EQ(trashed, (QStringList{"gone.md", "gone.wav"}));
    EXPECT_EQ(windowModel_->mainListRefreshRequestID(), mainAfterRestore);
    // What remains is the note with the unreadable byte; neither action touched it.
    EXPECT_EQ(model.notes().size(), 1);
}

TEST_F(HiddenMeetingsTest, AListingOvertakenByARestoreNeverBringsTheNoteBack) {
    archived(QStringLiteral("a"), QStringLiteral("A"), "2026-01-02T09:00:00Z");
    archived(QStringLiteral("b"), QStringLiteral("B"), "2026-01-01T09:00:00Z");
    HiddenMeetingsDetailPageModel& model = makeModel();
    ASSERT_TRUE(reloadAndWait(model));
    // Copied before the held reload starts, so that the restore below acts on a row from the
    // first, finished listing.
    const MeetingNoteItem a = *note("A");

    // Listing 1 has ended, so number 2 is held with A in its result. The restore then starts
    // number 3, which finds B alone and answers first. When number 2 is let go its answer is out
    // of date and has to be dropped.
    holdListing_ = listings_ + 1; // the next listing reads the folder with A, then waits
    model.reloadNotes();
    ASSERT_TRUE(spinUntil([&] { return heldListingRead_.load(); }));
    model.requestUnarchive(a);
    model.confirmPendingConfirmation();
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote(); }));
    EXPECT_EQ(titles(), QStringList{"B"});
    EXPECT_FALSE(model.isLoading()) << "the newest listing ends the loading";

    gate_.release(); // the old listing, with A still in it, arrives last
    // A check that nothing changed needs proof that the late answer had its chance: the pool
    // finishes the old listing, then draining delivers whatever it sent to this thread.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    ASSERT_TRUE(test::drainEvents());
    EXPECT_EQ(titles(), QStringList{"B"});
    EXPECT_FALSE(model.isLoading());
}

TEST_F(HiddenMeetingsTest, ARestoreWhoseListingFailsIsStillARestore) {
    archived(QStringLiteral("a"), QStringLiteral("A"), "2026-01-02T09:00:00Z");
    HiddenMeetingsDetailPageModel& model = makeModel();
    ASSERT_TRUE(reloadAndWait(model));
    const QUuid mainBefore = windowModel_->mainListRefreshRequestID();
    // Fails the listing that follows the restore, not the restore. The file has moved by then, so
    // the main list must be told, and the message may speak of the listing but not claim that the
    // restore failed.
    failListing_ = listings_ + 1;
    model.requestUnarchive(*note("A"));
    model.confirmPendingConfirmation();
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote(); }));
    EXPECT_TRUE(QFileInfo::exists(recordings_ + QStringLiteral("/a.md")));
    EXPECT_NE(windowModel_->mainListRefreshRequestID(), mainBefore) << "the main list shows it again";
    ASSERT_TRUE(model.errorMessage());
    EXPECT_THAT(model.errorMessage()->toStdString(),
                ::testing::Not(::testing::HasSubstr("could not be restored")));
    EXPECT_THAT(model.errorMessage()->toStdString(), ::testing::HasSubstr("listing broke"));

    // A move that fails is reported as such, and the list stays.
    failListing_ = -1;
    archived(QStringLiteral("b"), QStringLiteral("B"), "2026-01-01T09:00:00Z");
    write(recordings_ + QStringLiteral("/b.md"), "# Clash\n"); // a note of that name is already there
    ASSERT_TRUE(reloadAndWait(model));
    // The earlier restore changed the ID, so the comparison needs a new starting value. It must
    // stay the same this time, since no note reached the main folder.
    const QUuid mainBeforeClash = windowModel_->mainListRefreshRequestID();
    model.requestUnarchive(*note("B"));
    model.confirmPendingConfirmation();
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote(); }));
    ASSERT_TRUE(model.errorMessage());
    EXPECT_THAT(model.errorMessage()->toStdString(), ::testing::HasSubstr("could not be restored"));
    EXPECT_EQ(windowModel_->mainListRefreshRequestID(), mainBeforeClash);
    EXPECT_EQ(titles(), QStringList{"B"});
}

// Lists as a user without root's capabilities would, so the folder's permission bits hold.
MeetingNotesLoadResult listAsAnOrdinaryUser(const MeetingNotesStore& store) {
    // The exception is caught inside the callback and kept as a pointer, so it leaves this
    // function after the permission helper has returned rather than passing through it. The model
    // then sees the same exception type that the store threw.
    MeetingNotesLoadResult result;
    std::exception_ptr failure;
    const bool ran = test::runWithFilePermissionsEnforced([&] {
        try {
            result = store.loadNotes(MeetingNotesScope::Archived, true);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // Without this throw, a machine that cannot drop the capabilities would hand back an empty
    // result, which looks like a readable folder with no notes in it.
    if (!ran) {
        throw std::runtime_error("capabilities could not be dropped");
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

TEST_F(HiddenMeetingsTest, AnArchiveFolderItMayNotReadShowsAsBlocked) {
    archived(QStringLiteral("a"), QStringLiteral("A"), "2026-01-02T09:00:00Z");
    const QString archive = recordings_ + QStringLiteral("/Archive");
    // An empty set takes away read, write and search rights from the owner too, so the folder can
    // neither be listed nor entered.
    QFile::setPermissions(archive, QFileDevice::Permissions());
    HiddenMeetingsDetailPageModel::Collaborators made = collaborators(false);
    // Takes the place of the counting lister, so holdListing_ and failListing_ have no effect on
    // this model.
    made.archiveLister = &listAsAnOrdinaryUser;
    model_ = std::make_unique<HiddenMeetingsDetailPageModel>(std::move(made));
    // From here until the permissions are given back the checks are EXPECTs, because an ASSERT
    // would leave the test with the folder still locked and in the way of the fixture's cleanup.
    EXPECT_TRUE(reloadAndWait(*model_));
    EXPECT_EQ(model_->blockedRecordingsFolderPath(), archive);
    EXPECT_FALSE(model_->errorMessage());
    EXPECT_TRUE(model_->notes().isEmpty());

    // The page shows the blocked card with the path, and neither the empty line nor any card.
    HiddenMeetingsDetailPageModel::Collaborators forPage = collaborators(false);
    forPage.archiveLister = &listAsAnOrdinaryUser;
    page_ = std::make_unique<test::Host>(false);
    // The page builds a model of its own from these collaborators, apart from model_, and so does
    // its own listing of the locked folder.
    auto* page = page_->place(new HiddenMeetingsDetailPage(std::move(forPage), nullptr), QSize(600, 400));
    page_->show();
    // The page's own listing starts a turn after it is built: wait for its answer, not its start.
    EXPECT_TRUE(
        spinUntil([&] { return page->blockedCard() != nullptr && page->blockedCard()->isVisible(); }));
    // Given back before the first ASSERT below. The card checks after it still hold, as changing
    // the permissions does not by itself make the page list again.
    QFile::setPermissions(archive, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_NE(page->blockedCard(), nullptr);
    EXPECT_TRUE(page->blockedCard()->isVisible());
    EXPECT_EQ(static_cast<HiddenMeetingsBlockedFolderCard*>(page->blockedCard())->pathLabel()->text(),
              archive);
    EXPECT_FALSE(page->emptyState()->isVisible());
    EXPECT_TRUE(page->cards().isEmpty());

    // Readable again, a new recordings folder reloads and the card goes.
    Q_EMIT windowModel_->recordingsFolderPathChanged();
    ASSERT_TRUE(spinUntil([&] { return page->cards().size() == 1; }));
    EXPECT_EQ(page->blockedCard(), nullptr);
}

TEST_F(HiddenMeetingsTest, WorkspaceRowsAreTheArchivedCachedNotesAndRestoreThroughTheJournal) {
    // Four notes cover the flag: two say true, one says false and one has no such field. The last
    // two must stay out of the list, so a missing flag counts as not archived. Old is inserted
    // before New, which shows that the order comes from the start time.
    archivedServiceNote(QStringLiteral("w-old"), QStringLiteral("Old"),
                        QStringLiteral("2026-01-01T08:00:00Z"), true);
    archivedServiceNote(QStringLiteral("w-new"), QStringLiteral("New"),
                        QStringLiteral("2026-01-03T08:00:00Z"), true);
    archivedServiceNote(QStringLiteral("w-open"), QStringLiteral("Open"),
                        QStringLiteral("2026-01-04T08:00:00Z"), false);
    archivedServiceNote(QStringLiteral("w-none"), QStringLiteral("None"),
                        QStringLiteral("2026-01-05T08:00:00Z"), std::nullopt);
    // The model reads the cache and not the service, so the notes have to be synced in before it
    // lists.
    test::runSync(engine().sync());
    archived(QStringLiteral("local"), QStringLiteral("Local file"), "2026-01-02T09:00:00Z");
    HiddenMeetingsDetailPageModel& model = makeModel(true);
    ASSERT_TRUE(reloadAndWait(model));
    EXPECT_EQ(titles(), (QStringList{"New", "Old"})) << "newest first; local files are not read here";
    const MeetingNoteItem oldRow = *note("Old");
    EXPECT_FALSE(HiddenMeetingsDetailPageModel::canOpenMarkdown(oldRow));
    model.openMarkdown(oldRow);
    EXPECT_TRUE(opened_.isEmpty()) << "no desktop handler takes the workspace address";

    // Restoring journals {"archived": false} (the push fails and the entry stays) and bumps the list.
    service_->scriptFault(
        "POST", QStringLiteral("/v1/sync"),
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("down")), 5);
    const QUuid mainBefore = windowModel_->mainListRefreshRequestID();
    model.requestUnarchive(oldRow);
    EXPECT_FALSE(model.pendingConfirmation()) << "no question for a workspace note";
    EXPECT_TRUE(model.isMutatingNote());
    // A restore is followed by a new listing, so both states must have settled before the rows are
    // compared.
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote() && !model.isLoading(); }));
    EXPECT_EQ(titles(), QStringList{"New"});
    EXPECT_NE(windowModel_->mainListRefreshRequestID(), mainBefore);
    const QList<WorkspaceJournalEntry> journal = test::runSync(store().pendingJournal(kOwner));
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(journal[0].change.id, "w-old");
    // The journaled change holds the one field that was altered. Title and start time are not sent
    // back, so they cannot overwrite an edit made on another device.
    EXPECT_EQ(journal[0].change.fields.json(), (QJsonObject{{QStringLiteral("archived"), false}}));

    // Deleting asks first, then marks the cached note deleted.
    model.requestDelete(*note("New"));
    ASSERT_TRUE(model.pendingConfirmation());
    EXPECT_EQ(model.pendingConfirmation()->kind, Kind::deleteMeeting);
    // The confirmation carries a workspace ID here, where a local note has its path in notePath;
    // confirming acts on the cached note and not on a file.
    EXPECT_EQ(model.pendingConfirmation()->workspaceID, "w-new");
    model.confirmPendingConfirmation();
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote() && !model.isLoading(); }));
    EXPECT_TRUE(model.notes().isEmpty());
    EXPECT_FALSE(model.errorMessage());

    // No owner: an empty list and no message.
    signedInOwner_.clear();
    ASSERT_TRUE(reloadAndWait(model));
    EXPECT_TRUE(model.notes().isEmpty());
    EXPECT_FALSE(model.errorMessage());
}

TEST_F(HiddenMeetingsTest, AWorkspaceRowWithNoSyncEngineCannotBeRestoredAndSaysSo) {
    archivedServiceNote(QStringLiteral("w-1"), QStringLiteral("Cached"),
                        QStringLiteral("2026-01-01T08:00:00Z"), true);
    // The fixture's engine fills the cache, while the model below is built with a null engine. The
    // row can therefore be listed but not changed.
    test::runSync(engine().sync());
    HiddenMeetingsDetailPageModel& model = makeModel(true, false);
    ASSERT_TRUE(reloadAndWait(model));
    ASSERT_EQ(titles(), QStringList{"Cached"});
    model.requestUnarchive(*note("Cached"));
    EXPECT_FALSE(model.pendingConfirmation()) << "never a move from the workspace address's path";
    EXPECT_EQ(model.errorMessage(), "The meeting could not be restored.");
    EXPECT_FALSE(model.isMutatingNote());
    // A delete asks, and with no engine confirming does nothing.
    model.requestDelete(*note("Cached"));
    model.confirmPendingConfirmation();
    EXPECT_FALSE(model.isMutatingNote());
    EXPECT_EQ(titles(), QStringList{"Cached"});
}

TEST(HiddenMeetingCardTextTest, PreviewIsTrimmedAndCutAfterThreeLines) {
    struct Case {
        const char* name;
        std::optional<QString> preview;
        std::optional<QString> shown;
    };
    // Blank text at both ends goes, while the break between "one" and "two" stays. A preview with
    // nothing left after trimming becomes absent rather than an empty string, so there is no empty
    // text to show. Five lines are cut to the first three, with no mark for what was left out.
    const QList<Case> cases{
        {"absent", std::nullopt, std::nullopt},
        {"empty", QString(), std::nullopt},
        {"only blanks", QStringLiteral(" \n\t\n "), std::nullopt},
        {"blank lines around", QStringLiteral("\n\n one\ntwo \n\n"), QStringLiteral("one\ntwo")},
        {"long", QStringLiteral("1\n2\n3\n4\n5"), QStringLiteral("1\n2\n3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HiddenMeetingCard::shownPreview(c.preview), c.shown);
    }
}

TEST_F(HiddenMeetingsTest, ThePageAsksBeforeActingAndAnswersAlwaysClearTheQuestion) {
    // The percent sign in the title checks that the name reaches the question unchanged, with no
    // part of it taken for a placeholder.
    archived(QStringLiteral("p"), QStringLiteral("100% done"), "2026-01-02T09:00:00Z");
    page_ = std::make_unique<test::Host>(false);
    auto* page = page_->place(new HiddenMeetingsDetailPage(collaborators(false), nullptr), QSize(600, 500));
    page_->show();
    ASSERT_TRUE(spinUntil([&] { return page->cards().size() == 1; }));
    EXPECT_FALSE(page->emptyState()->isVisible());
    EXPECT_THAT(test::accessibilityFaults(*page), IsEmpty());
    HiddenMeetingCard* const card = page->cards().first();

    // The menu offers both entries; a local file can be opened.
    std::unique_ptr<QMenu> menu(card->makeMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    menu->actions()[0]->trigger();
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_TRUE(opened_[0].isLocalFile());

    // Delete: cancelling leaves it listed and nothing pending; asking again asks again.
    menu->actions()[1]->trigger();
    ASSERT_NE(page->confirmation(), nullptr);
    EXPECT_EQ(page->confirmation()->informativeText(),
              "\u201c100% done\u201d moves to the Trash, with its transcript and summary.")
        << page->confirmation()->informativeText().toStdString();
    page->confirmation()->reject();
    ASSERT_TRUE(spinUntil([&] { return !page->model().pendingConfirmation(); }));
    EXPECT_EQ(page->cards().size(), 1);
    menu->actions()[1]->trigger();
    ASSERT_NE(page->confirmation(), nullptr);
    page->confirmation()->reject();

    // Restore: confirming moves it out and the empty line shows.
    card->showInListButton()->click();
    ASSERT_NE(page->confirmation(), nullptr);
    // The confirming button is found by its role, so the test does not depend on its label or on
    // the order in which the platform places the buttons.
    for (QAbstractButton* button : page->confirmation()->buttons()) {
        if (page->confirmation()->buttonRole(button) == QMessageBox::AcceptRole) {
            button->click();
        }
    }
    ASSERT_TRUE(spinUntil([&] { return page->cards().isEmpty() && page->emptyState()->isVisible(); }));
    EXPECT_FALSE(page->model().pendingConfirmation());

    // The window asking for a fresh hidden list reloads it.
    archived(QStringLiteral("q"), QStringLiteral("Later"), "2026-01-03T09:00:00Z");
    windowModel_->requestHiddenListRefresh();
    ASSERT_TRUE(spinUntil([&] { return page->cards().size() == 1; }));
}

} // namespace
} // namespace corvel

namespace corvel {
namespace {

// A long archive in a scrolling column between two other controls, as the general page holds it.
class HiddenMeetingsLongListTest : public HiddenMeetingsTest {
protected:
    // A test that stopped early may leave a card's menu open; it is closed while its widgets still
    // exist. Resetting the scroll area deletes the page and both buttons inside it, and this has
    // to happen before the base fixture goes on to take down what the page uses.
    void TearDown() override {
        if (QWidget* const popup = QApplication::activePopupWidget(); popup != nullptr) {
            popup->close();
        }
        scroll_.reset();
        HiddenMeetingsTest::TearDown();
    }

    // `count` archived meetings, "Meeting 0" the oldest, so row r holds "Meeting <count-1-r>". Every
    // seventh title runs over several lines and every fifth note has a summary, so cards differ in
    // height and some differ from what their rows were foreseen at.
    void archiveMany(int count) {
        for (int index = 0; index < count; ++index) {
            QString title = QStringLiteral("Meeting %1").arg(index);
            // Indexes 3, 10, 17 and so on get the long title, and 0, 5, 10 and so on get a
            // summary, so index 10 has both. Rows 0 of the counts used below, such as "Meeting
            // 299", have the short form, which lets tests compare whole titles.
            if (index % 7 == 3) {
                title += QStringLiteral(" about the quarterly roadmap, the hiring plan for the platform team "
                                        "and everything else that came up on the way");
            }
            QByteArray text = "# " + title.toUtf8() + "\n- Date: " +
                              QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC)
                                  .addSecs(index * 3600LL)
                                  .toString(Qt::ISODate)
                                  .toUtf8() +
                              "\n";
            if (index % 5 == 0) {
                text += "\n## Summary\nWe agreed on the plan, the dates and who writes the announcement; the "
                        "open questions go to the next meeting with the whole team.\n";
            }
            write(recordings_ + QStringLiteral("/Archive/meeting-%1.md").arg(index), text);
        }
    }

    // The files are written before the page exists, so its first listing finds them. The two waits
    // are separate because the model has its rows before the layout has given the column its
    // height; a scroll range above zero shows that the second step is done. The checks are EXPECTs
    // since an ASSERT cannot be used in a function that returns a value.
    HiddenMeetingsDetailPage& showInColumn(int count, QSize size = {600, 420}) {
        archiveMany(count);
        scroll_ = std::make_unique<QScrollArea>();
        scroll_->setWidgetResizable(true);
        // Has no parent yet; setWidget() below makes the scroll area its owner, and with it the
        // owner of the buttons and the page.
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        // Qt's focus chain follows the order in which widgets are created, so creating Before, the
        // page and After in this order is what makes Tab go through them in this order.
        before_ = new QPushButton(QStringLiteral("Before"), content);
        before_->setAccessibleName(QStringLiteral("Before"));
        page_ = new HiddenMeetingsDetailPage(collaborators(false), nullptr, content);
        after_ = new QPushButton(QStringLiteral("After"), content);
        after_->setAccessibleName(QStringLiteral("After"));
        layout->addWidget(before_);
        layout->addWidget(page_);
        layout->addWidget(after_);
        scroll_->setWidget(content);
        scroll_->resize(size);
        scroll_->show();
        EXPECT_TRUE(
            spinUntil([&] { return !page_->model().isLoading() && page_->model().notes().size() == count; }));
        EXPECT_TRUE(spinUntil([&] { return bar()->maximum() > 0 && !page_->cards().isEmpty(); }));
        return *page_;
    }

    QScrollBar* bar() const { return scroll_->verticalScrollBar(); }
    // Dereferences the page's column without a check, so it is meant for use after showInColumn()
    // has waited for cards.
    HiddenMeetingCardColumn& column() const { return *page_->cardColumn(); }

    // Running the events lets the column put cards in place for the new position. Rows measured on
    // the way can change the column's height and with it the maximum, so a jump to the end may
    // need repeating.
    void scrollTo(int value) {
        bar()->setValue(value);
        QCoreApplication::processEvents();
    }

    // The part of the column the scroll area shows, in the column's coordinates.
    QRect viewInColumn() const {
        // If the column begins 30 pixels below the top of a viewport 400 high, the mapped origin
        // is y = -30, and the intersection leaves 0 to 370 of the column. The space taken by the
        // Before and After buttons drops out this way, and the result is empty when the column is
        // out of sight.
        const QWidget* const viewport = scroll_->viewport();
        return QRect(column().mapFrom(viewport, QPoint(0, 0)), viewport->size()) & column().rect();
    }

    QString titleOfRow(qsizetype row) const { return page_->model().notes().at(row).title; }

    // An overlap of any size counts; a widget that is cut off at the edge of the viewport is still
    // in view.
    bool inView(const QWidget* widget) const {
        const QWidget* const viewport = scroll_->viewport();
        return QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()).intersects(viewport->rect());
    }

    // Every card shows the meeting of its row where that row stands, none overlaps the next, every row
    // in view has its card, no text is cut and every control has a name; only a few screens of cards
    // exist.
    void expectCardsStandForTheirRows() {
        const QList<HiddenMeetingCard*> cards = page_->cards();
        EXPECT_LT(cards.size(), 48) << "cards for the rows in and near view only";
        // Starting one spacing above the column makes the first comparison ask for y >= 0, so the
        // first card needs no special case.
        int previousBottom = -HiddenMeetingCardColumn::kSpacing;
        QList<qsizetype> rows;
        for (HiddenMeetingCard* card : cards) {
            // An empty result would mean a card shown by the page without standing for a row. The
            // ASSERT ends this helper and not the test that called it.
            const std::optional<qsizetype> row = column().rowOf(card);
            ASSERT_TRUE(row);
            rows.append(*row);
            SCOPED_TRACE(*row);
            EXPECT_TRUE(card->isVisible());
            EXPECT_EQ(card->titleLabel()->text(), titleOfRow(*row));
            EXPECT_EQ(card->showInListButton()->accessibleName(),
                      card->showInListButton()->text() + ": " + titleOfRow(*row));
            EXPECT_EQ(card->geometry(), column().rowRect(*row));
            EXPECT_GE(card->y(), previousBottom + HiddenMeetingCardColumn::kSpacing);
            EXPECT_GE(card->height(), card->heightForWidth(card->width())) << "nothing cut";
            // QRect::bottom() is the last row of pixels inside the rectangle. A card at y 0 with
            // height 60 has bottom 59, so the next one must start at 60 plus the spacing or lower.
            previousBottom = card->geometry().bottom() + 1;
        }
        const QRect view = viewInColumn();
        // The loop above starts from the cards and cannot notice a row that has none. This one
        // starts from the rows and finds gaps in the visible part, such as after a long jump.
        for (qsizetype row = 0; row < column().rowCount(); ++row) {
            if (column().rowRect(row).intersects(view)) {
                EXPECT_TRUE(rows.contains(row)) << "row " << row << " is in view without a card";
            }
        }
        EXPECT_THAT(test::clippedTextFaults(*scroll_), IsEmpty());
        EXPECT_THAT(test::accessibilityFaults(*page_), IsEmpty());
    }

    // Presses Tab or Shift+Tab on whatever has focus and records the accessible name of the widget
    // it lands on. It stops when focus is lost, so the list comes out shorter than expected and
    // the caller's comparison fails. A step that lands outside the viewport fails here, as the
    // column has to scroll to the focused card.
    QStringList tabWalk(int steps, bool forward) {
        QStringList reached;
        for (int step = 0; step < steps; ++step) {
            QWidget* const focused = QApplication::focusWidget();
            if (focused == nullptr) {
                break;
            }
            QTest::keyClick(focused, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget* const now = QApplication::focusWidget();
            if (now == nullptr) {
                break;
            }
            reached.append(now->accessibleName().isEmpty() ? now->objectName() : now->accessibleName());
            EXPECT_TRUE(inView(now)) << reached.constLast().toStdString() << " was not scrolled into view";
        }
        return reached;
    }

    // QApplication::focusWidget() reports a widget only while its window is active, so tests that
    // use the keyboard call this first.
    void activate() {
        scroll_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(scroll_.get()));
    }

    // Owns the content widget and, through it, the three widgets below; their pointers are not
    // valid once this is reset.
    std::unique_ptr<QScrollArea> scroll_;
    QPushButton* before_ = nullptr;
    QPushButton* after_ = nullptr;
    // Hides the base fixture's page_, which is a host window of another type. The base TearDown
    // resets its own, which stays empty in these tests.
    HiddenMeetingsDetailPage* page_ = nullptr;
};

TEST_F(HiddenMeetingsLongListTest, CardsStandForTheirRowsAtEveryScrollPositionAndOnlyNearTheView) {
    showInColumn(300);
    EXPECT_EQ(page_->cards().first()->titleLabel()->text(), "Meeting 299") << "newest first";
    // Sixty pixels for each of 300 rows is 18000, far more than the few cards that exist could
    // fill. The scroll bar can therefore cover the whole list from the start.
    EXPECT_GT(column().height(), 300 * 60) << "as tall as every row, made or not";
    expectCardsStandForTheirRows();
    // The jumps go down, to the end and back up, so cards are taken over from rows far away in
    // both directions and have to drop their former title, place and height.
    for (const double share : {0.37, 0.81, 1.0, 0.5, 0.0}) {
        SCOPED_TRACE(share);
        scrollTo(static_cast<int>(bar()->maximum() * share));
        expectCardsStandForTheirRows();
    }
    // The end of the column shows the oldest meeting, and the control below it.
    scrollTo(bar()->maximum());
    // The first jump to the end measures rows there, which can change the height of the column.
    // After the events have settled, a second jump reaches the end as it is now.
    ASSERT_TRUE(test::drainEvents());
    scrollTo(bar()->maximum());
    const QList<HiddenMeetingCard*> cards = page_->cards();
    EXPECT_EQ(cards.constLast()->titleLabel()->text(), "Meeting 0");
    EXPECT_TRUE(inView(cards.constLast()));
    EXPECT_TRUE(inView(after_));
    expectCardsStandForTheirRows();

    // A narrower column measures its rows again.
    scroll_->resize(460, 420);
    ASSERT_TRUE(test::drainEvents());
    expectCardsStandForTheirRows();

    // Indonesian chosen with the list open rewords the cards in view, and those bound after; the
    // wider button wraps titles anew, so the rows are measured again.
    defaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    // The end is visited first and the quarter mark next, so the second round meets cards that
    // were bound to their rows after the language had changed.
    for (const double share : {1.0, 0.25}) {
        SCOPED_TRACE(share);
        scrollTo(static_cast<int>(bar()->maximum() * share));
        for (HiddenMeetingCard* card : page_->cards()) {
            EXPECT_EQ(card->showInListButton()->text(), "Pulihkan");
            EXPECT_TRUE(card->moreButton()->accessibleName().startsWith("Tindakan lain: "));
        }
        expectCardsStandForTheirRows();
    }
    const CorvelThemePalettes palettes;
    // The palette belongs to the whole application and would carry over into later tests. The
    // checks inside the loop are EXPECTs, so the line that puts it back is reached even when a
    // picture fails.
    const QPalette saved = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(palettes.palette(dark));
        EXPECT_TRUE(test::drainEvents());
        EXPECT_TRUE(test::Screenshots::save(*scroll_, QStringLiteral("settings"),
                                            QStringLiteral("hidden-meetings-long-list-id"), dark));
    }
    QApplication::setPalette(saved);
}

TEST_F(HiddenMeetingsLongListTest, AMeetingRetitledElsewhereIsMeasuredAgain) {
    showInColumn(30);
    const MeetingNoteItem first = page_->model().notes().at(0);
    const QString longer =
        first.title + QStringLiteral(", renamed elsewhere to say what the meeting was about: the "
                                     "quarterly roadmap, the hiring plan and the launch");
    // Writes to the same file with the same date, so the meeting keeps its identity and stays at
    // row 0. The title is what changes, and with it the height that was measured before.
    write(first.url.toLocalFile(), "# " + longer.toUtf8() + "\n- Date: " +
                                       first.displayDate.toUTC().toString(Qt::ISODate).toUtf8() + "\n");
    windowModel_->requestHiddenListRefresh();
    ASSERT_TRUE(spinUntil([&] { return page_->cards().first()->titleLabel()->text() == longer; }));
    // The new title can be on the card before the rows below have moved, so pending events are run
    // before the geometry is compared.
    ASSERT_TRUE(test::drainEvents());
    expectCardsStandForTheirRows();
}

TEST_F(HiddenMeetingsLongListTest, TabAndShiftTabWalkEveryCardPastTheFirstScreen) {
    constexpr int kCount = 40;
    showInColumn(kCount);
    activate();
    before_->setFocus();
    QStringList expected;
    for (int row = 0; row < kCount; ++row) {
        expected << "Restore: " + titleOfRow(row) << "More actions: " + titleOfRow(row);
    }
    expected << "After";
    // Each of the 40 cards has two buttons, which makes 80 steps, and one more leads to After: 81
    // in all. Most of these cards do not exist when the walk starts, so the column has to make the
    // next one before focus runs past the end of those it has.
    EXPECT_EQ(tabWalk(2 * kCount + 1, true), expected);

    // Back from the control below, the view elsewhere: the last meeting first.
    scrollTo(0);
    after_->setFocus();
    // Three steps cover the last card's two buttons in reverse order and the first one reached on
    // the card above it, which shows that the walk goes on from row to row.
    const QStringList back = tabWalk(3, false);
    EXPECT_EQ(back,
              (QStringList{"More actions: " + titleOfRow(kCount - 1), "Restore: " + titleOfRow(kCount - 1),
                           "More actions: " + titleOfRow(kCount - 2)}));

    // Forward from the control above, the view in the middle: the first meeting.
    scrollTo(bar()->maximum() / 2);
    before_->setFocus();
    EXPECT_EQ(tabWalk(1, true), QStringList{"Restore: " + titleOfRow(0)});
}

TEST_F(HiddenMeetingsLongListTest, AFarCardsMenuActsOnTheMeetingItWasOpenedForWhenTheCardMovesOn) {
    showInColumn(200);
    activate();
    scrollTo(bar()->maximum() * 7 / 10);
    HiddenMeetingCard* card = nullptr;
    for (HiddenMeetingCard* shown : page_->cards()) {
        // An empty optional compares as less than any number, so a card without a row is passed
        // over. Seven tenths down a list of 200 is near row 140, well past the cards that were
        // made first.
        if (card == nullptr && inView(shown) && column().rowOf(shown) > 100) {
            card = shown;
        }
    }
    ASSERT_NE(card, nullptr);
    const qsizetype row = *column().rowOf(card);
    // A copy taken while the meeting is still listed; after the refresh below, this row holds
    // another one.
    const MeetingNoteItem meeting = page_->model().notes().at(row);

    // From the keyboard, the "more" button opens the card's menu.
    card->moreButton()->setFocus();
    QTest::keyClick(card->moreButton(), Qt::Key_Space);
    auto* const menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 2);

    // While it is open the meeting leaves the archive elsewhere: the card, which has focus, now shows
    // the meeting in its place.
    ASSERT_TRUE(QFile::remove(meeting.url.toLocalFile()));
    windowModel_->requestHiddenListRefresh();
    ASSERT_TRUE(spinUntil([&] { return page_->model().notes().size() == 199; }));
    // Removing one note moves those after it up by one, so this is the meeting that stood at row +
    // 1 before. The same card widget now shows it, while the menu opened from that card stays up.
    const MeetingNoteItem inItsPlace = page_->model().notes().at(row);
    ASSERT_EQ(card->noteID(), inItsPlace.id());
    ASSERT_EQ(QApplication::activePopupWidget(), menu);

    // Its delete still asks about the meeting it was opened for, never the one now shown.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), menu->actions().at(1));
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_NE(page_->confirmation(), nullptr);
    EXPECT_EQ(page_->confirmation()->informativeText(),
              "\u201c" + meeting.title + "\u201d moves to the Trash, with its transcript and summary.");
    page_->confirmation()->reject();
    ASSERT_TRUE(spinUntil([&] { return !page_->model().pendingConfirmation(); }));
    // The note now on the card must still have its file. If the menu had looked up the card's
    // current meeting, the question above would have named this one.
    EXPECT_TRUE(QFileInfo::exists(inItsPlace.url.toLocalFile()));
    EXPECT_EQ(page_->model().notes().size(), 199);
    expectCardsStandForTheirRows();
}

TEST_F(HiddenMeetingsLongListTest, ARestoreFarDownMovesThatMeetingAndKeepsFocusAndViewWhereTheyWere) {
    showInColumn(150);
    activate();
    scrollTo(bar()->maximum());
    // Repeated because the rows measured by the first jump can move the end of the column.
    scrollTo(bar()->maximum());
    // Gives null for a row that has no card at the moment, so it can be used just for rows near
    // the view.
    auto cardOfRow = [&](qsizetype row) -> HiddenMeetingCard* {
        for (HiddenMeetingCard* card : page_->cards()) {
            if (column().rowOf(card) == row) {
                return card;
            }
        }
        return nullptr;
    };
    // With 150 meetings, row 149 is "Meeting 0", row 148 "Meeting 1" and row 147 "Meeting 2".
    // Focus goes on row 148 and the row above it is restored, so the focused meeting moves up to
    // row 147 and the column has to carry focus along with it.
    HiddenMeetingCard* const focusedCard = cardOfRow(148);
    HiddenMeetingCard* const restored = cardOfRow(147);
    ASSERT_NE(focusedCard, nullptr);
    ASSERT_NE(restored, nullptr);
    // The title is kept, not the row number, because the restore shifts the rows that come after
    // it.
    const QString focusedTitle = titleOfRow(148);
    const MeetingNoteItem meeting = page_->model().notes().at(147);
    focusedCard->showInListButton()->setFocus();

    // Held after the move, the listing keeps the page changing a note: every card, reused ones
    // included, is disabled meanwhile.
    holdListing_ = listings_ + 1;
    const QUuid mainBefore = windowModel_->mainListRefreshRequestID();
    restored->showInListButton()->click();
    ASSERT_NE(page_->confirmation(), nullptr);
    for (QAbstractButton* button : page_->confirmation()->buttons()) {
        if (page_->confirmation()->buttonRole(button) == QMessageBox::AcceptRole) {
            button->click();
        }
    }
    ASSERT_TRUE(spinUntil([&] { return heldListingRead_.load(); }));
    // A third of the way up, cards are bound anew while the note is being changed. They must come
    // up disabled as well, or a second action could be started there.
    scrollTo(bar()->maximum() / 3);
    for (HiddenMeetingCard* card : page_->cards()) {
        EXPECT_FALSE(card->showInListButton()->isEnabled()) << card->titleLabel()->text().toStdString();
    }
    // Goes back to the end before the listing is let go, so that the focused meeting's row is in
    // view when the list is replaced.
    scrollTo(bar()->maximum());
    gate_.release();

    ASSERT_TRUE(spinUntil([&] { return page_->model().notes().size() == 149; }));
    activate(); // the window has its focus back once the question is gone
    // The file keeps its name when it leaves the Archive folder, so it can be found by it directly
    // in the recordings folder.
    EXPECT_TRUE(QFileInfo::exists(recordings_ + QLatin1Char('/') + meeting.url.fileName()));
    EXPECT_NE(windowModel_->mainListRefreshRequestID(), mainBefore);
    ASSERT_TRUE(spinUntil([] { return QApplication::focusWidget() != nullptr; }));
    // On the same meeting's card (its button was disabled while the note changed: focus went on to
    // the card's other button).
    EXPECT_THAT(QApplication::focusWidget()->accessibleName().toStdString(),
                ::testing::EndsWith(": " + focusedTitle.toStdString()))
        << "focus stays with its meeting";
    EXPECT_TRUE(QApplication::focusWidget()->isEnabled());
    EXPECT_TRUE(inView(page_->cards().constLast()));
    EXPECT_EQ(page_->cards().constLast()->titleLabel()->text(), "Meeting 0");
    expectCardsStandForTheirRows();

    // Restoring the meeting that has focus, from the keyboard, leaves focus on the one now in its place
    // rather than past the list.
    QWidget* const restoreButton = QApplication::focusWidget()->parentWidget()->findChild<CorvelButton*>();
    ASSERT_NE(restoreButton, nullptr);
    restoreButton->setFocus();
    QTest::keyClick(restoreButton, Qt::Key_Space);
    ASSERT_NE(page_->confirmation(), nullptr);
    for (QAbstractButton* button : page_->confirmation()->buttons()) {
        if (page_->confirmation()->buttonRole(button) == QMessageBox::AcceptRole) {
            button->click();
        }
    }
    ASSERT_TRUE(spinUntil([&] { return page_->model().notes().size() == 148; }));
    activate();
    EXPECT_TRUE(std::none_of(page_->model().notes().cbegin(), page_->model().notes().cend(),
                             [&](const MeetingNoteItem& item) { return item.title == focusedTitle; }));
    // The list is now 148 long and its last row, 147, holds "Meeting 0", which moved up into the
    // place of the restored "Meeting 1". Focus has to land on one of its buttons; the wait is
    // needed because focus returns some time after the question has closed.
    ASSERT_TRUE(spinUntil([] { return QApplication::focusWidget() != nullptr; }));
    EXPECT_THAT(QApplication::focusWidget()->accessibleName().toStdString(),
                ::testing::EndsWith(": Meeting 0"));
    expectCardsStandForTheirRows();
}

} // namespace
} // namespace corvel
