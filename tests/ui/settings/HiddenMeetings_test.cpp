#include "notes/workspace/WorkspaceSyncFixture.h"

#include "support/AccessibilityWalk.h"
#include "support/Coro.h"
#include "support/FilePermissionsEnforced.h"

#include "../DesignTestSupport.h"

#include "foundation/FilePaths.h"
#include "foundation/SerialWorker.h"
#include "notes/MeetingNotesWindowModel.h"
#include "standin/StandInFault.h"
#include "ui/design/CorvelButton.h"
#include "ui/settings/HiddenMeetingCard.h"
#include "ui/settings/HiddenMeetingsBlockedFolderCard.h"
#include "ui/settings/HiddenMeetingsDetailPage.h"
#include "ui/settings/HiddenMeetingsDetailPageModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>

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
    void SetUp() override {
        WorkspaceSyncFixture::SetUp();
        recordings_ = path(QStringLiteral("Recordings"));
        ASSERT_TRUE(QDir().mkpath(recordings_ + QStringLiteral("/Archive")));
        defaults_->setString(QString::fromLatin1(FilePaths::kCustomRecordingsDirectoryKey), recordings_);
        defaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        windowModel_ = std::make_unique<MeetingNotesWindowModel>(recordings_);
    }

    void TearDown() override {
        gate_.release(64);
        page_.reset();
        model_.reset();
        spinUntil([] { return false; }, 30);
        WorkspaceSyncFixture::TearDown();
    }

    HiddenMeetingsDetailPageModel::Collaborators collaborators(bool withWorkspace, bool withEngine = true) {
        HiddenMeetingsDetailPageModel::Collaborators made(
            MeetingNotesStore(*defaults_, [this] { return recordings_; }), noteFiles_, *defaults_, *clock_);
        made.windowModel = windowModel_.get();
        if (withWorkspace) {
            made.workspaceNotesRepository = &repository();
            made.workspaceSyncEngine = withEngine ? &engine() : nullptr;
        }
        made.noteOpener = [this](const QUrl& url) { opened_.append(url); };
        made.archiveLister = [this](const MeetingNotesStore& store) {
            const int call = ++listings_;
            MeetingNotesLoadResult result = store.loadNotes(MeetingNotesScope::Archived, true);
            if (call == holdListing_) {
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

    HiddenMeetingsDetailPageModel& makeModel(bool withWorkspace = false, bool withEngine = true) {
        model_ = std::make_unique<HiddenMeetingsDetailPageModel>(collaborators(withWorkspace, withEngine));
        return *model_;
    }

    bool reloadAndWait(HiddenMeetingsDetailPageModel& model) {
        model.reloadNotes();
        return spinUntil([&] { return !model.isLoading(); });
    }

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

    std::optional<MeetingNoteItem> note(const QString& title) const {
        for (const MeetingNoteItem& item : model_->notes()) {
            if (item.title == title) {
                return item;
            }
        }
        return std::nullopt;
    }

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
    std::atomic<int> listings_{0};
    std::atomic<bool> heldListingRead_{false};
    int holdListing_ = -1;
    int failListing_ = -1;
    QSemaphore gate_;
};

TEST_F(HiddenMeetingsTest, ConfirmedRestoreMovesNoteAndAudioAndBumpsTheMainListWhileDeleteTrashes) {
    const QString kept =
        archived(QStringLiteral("kept"), QStringLiteral("Kept"), "2026-01-02T09:00:00Z", true);
    archived(QStringLiteral("gone"), QStringLiteral("Gone"), "2026-01-01T09:00:00Z", true);
    write(recordings_ + QStringLiteral("/Archive/broken.md"), "# Caf\xe9\n");
    HiddenMeetingsDetailPageModel& model = makeModel();
    ASSERT_TRUE(reloadAndWait(model));
    ASSERT_EQ(model.notes().size(), 3);
    EXPECT_EQ(model.warningMessage(),
              "Some notes could not be read completely and are shown with what could be read.");

    const QUuid mainBefore = windowModel_->mainListRefreshRequestID();
    model.requestUnarchive(*note("Kept"));
    ASSERT_TRUE(model.pendingConfirmation());
    EXPECT_EQ(model.pendingConfirmation()->kind, Kind::unarchive);
    EXPECT_EQ(model.pendingConfirmation()->notePath, kept);
    EXPECT_TRUE(QFileInfo::exists(kept)) << "nothing moves before the answer";
    model.confirmPendingConfirmation();
    EXPECT_FALSE(model.pendingConfirmation());
    model.confirmPendingConfirmation(); // nothing left: nothing happens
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
    trashed.sort();
    EXPECT_EQ(trashed, (QStringList{"gone.md", "gone.wav"}));
    EXPECT_EQ(windowModel_->mainListRefreshRequestID(), mainAfterRestore);
    EXPECT_EQ(model.notes().size(), 1);
}

TEST_F(HiddenMeetingsTest, AListingOvertakenByARestoreNeverBringsTheNoteBack) {
    archived(QStringLiteral("a"), QStringLiteral("A"), "2026-01-02T09:00:00Z");
    archived(QStringLiteral("b"), QStringLiteral("B"), "2026-01-01T09:00:00Z");
    HiddenMeetingsDetailPageModel& model = makeModel();
    ASSERT_TRUE(reloadAndWait(model));
    const MeetingNoteItem a = *note("A");

    holdListing_ = listings_ + 1; // the next listing reads the folder with A, then waits
    model.reloadNotes();
    ASSERT_TRUE(spinUntil([&] { return heldListingRead_.load(); }));
    model.requestUnarchive(a);
    model.confirmPendingConfirmation();
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote(); }));
    EXPECT_EQ(titles(), QStringList{"B"});
    EXPECT_FALSE(model.isLoading()) << "the newest listing ends the loading";

    gate_.release(); // the old listing, with A still in it, arrives last
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(titles(), QStringList{"B"});
    EXPECT_FALSE(model.isLoading());
}

TEST_F(HiddenMeetingsTest, ARestoreWhoseListingFailsIsStillARestore) {
    archived(QStringLiteral("a"), QStringLiteral("A"), "2026-01-02T09:00:00Z");
    HiddenMeetingsDetailPageModel& model = makeModel();
    ASSERT_TRUE(reloadAndWait(model));
    const QUuid mainBefore = windowModel_->mainListRefreshRequestID();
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
    MeetingNotesLoadResult result;
    std::exception_ptr failure;
    const bool ran = test::runWithFilePermissionsEnforced([&] {
        try {
            result = store.loadNotes(MeetingNotesScope::Archived, true);
        } catch (...) {
            failure = std::current_exception();
        }
    });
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
    QFile::setPermissions(archive, QFileDevice::Permissions());
    HiddenMeetingsDetailPageModel::Collaborators made = collaborators(false);
    made.archiveLister = &listAsAnOrdinaryUser;
    model_ = std::make_unique<HiddenMeetingsDetailPageModel>(std::move(made));
    EXPECT_TRUE(reloadAndWait(*model_));
    EXPECT_EQ(model_->blockedRecordingsFolderPath(), archive);
    EXPECT_FALSE(model_->errorMessage());
    EXPECT_TRUE(model_->notes().isEmpty());

    // The page shows the blocked card with the path, and neither the empty line nor any card.
    HiddenMeetingsDetailPageModel::Collaborators forPage = collaborators(false);
    forPage.archiveLister = &listAsAnOrdinaryUser;
    page_ = std::make_unique<test::Host>(false);
    auto* page = page_->place(new HiddenMeetingsDetailPage(std::move(forPage), nullptr), QSize(600, 400));
    page_->show();
    // The page's own listing starts a turn after it is built: wait for its answer, not its start.
    EXPECT_TRUE(
        spinUntil([&] { return page->blockedCard() != nullptr && page->blockedCard()->isVisible(); }));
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
    archivedServiceNote(QStringLiteral("w-old"), QStringLiteral("Old"),
                        QStringLiteral("2026-01-01T08:00:00Z"), true);
    archivedServiceNote(QStringLiteral("w-new"), QStringLiteral("New"),
                        QStringLiteral("2026-01-03T08:00:00Z"), true);
    archivedServiceNote(QStringLiteral("w-open"), QStringLiteral("Open"),
                        QStringLiteral("2026-01-04T08:00:00Z"), false);
    archivedServiceNote(QStringLiteral("w-none"), QStringLiteral("None"),
                        QStringLiteral("2026-01-05T08:00:00Z"), std::nullopt);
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
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote() && !model.isLoading(); }));
    EXPECT_EQ(titles(), QStringList{"New"});
    EXPECT_NE(windowModel_->mainListRefreshRequestID(), mainBefore);
    const QList<WorkspaceJournalEntry> journal = test::runSync(store().pendingJournal(kOwner));
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(journal[0].change.id, "w-old");
    EXPECT_EQ(journal[0].change.fields.json(), (QJsonObject{{QStringLiteral("archived"), false}}));

    // Deleting asks first, then marks the cached note deleted.
    model.requestDelete(*note("New"));
    ASSERT_TRUE(model.pendingConfirmation());
    EXPECT_EQ(model.pendingConfirmation()->kind, Kind::deleteMeeting);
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
    EXPECT_EQ(page->confirmation()->text(),
              "\u201c100% done\u201d moves to the Trash, with its transcript and summary.")
        << page->confirmation()->text().toStdString();
    page->confirmation()->reject();
    ASSERT_TRUE(spinUntil([&] { return !page->model().pendingConfirmation(); }));
    EXPECT_EQ(page->cards().size(), 1);
    menu->actions()[1]->trigger();
    ASSERT_NE(page->confirmation(), nullptr);
    page->confirmation()->reject();

    // Restore: confirming moves it out and the empty line shows.
    card->showInListButton()->click();
    ASSERT_NE(page->confirmation(), nullptr);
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

TEST_F(HiddenMeetingsTest, CardsAreMadeAsTheColumnsEndComesIntoView) {
    for (int index = 0; index < 45; ++index) {
        archived(QStringLiteral("n%1").arg(index), QStringLiteral("Meeting %1").arg(index),
                 QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC)
                     .addSecs(index * 60)
                     .toString(Qt::ISODate)
                     .toUtf8());
    }
    QScrollArea column;
    column.setWidgetResizable(true);
    auto* page = new HiddenMeetingsDetailPage(collaborators(false), nullptr);
    column.setWidget(page);
    column.resize(600, 400);
    column.show();
    ASSERT_TRUE(spinUntil([&] { return !page->model().isLoading() && page->model().notes().size() == 45; }));
    ASSERT_TRUE(spinUntil([&] { return column.verticalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(page->cards().size(), HiddenMeetingsDetailPage::kCardsPerBatch)
        << "only what can come into view";
    EXPECT_EQ(page->cards().first()->findChild<QLabel*>()->text(), "Meeting 44") << "newest first";

    for (const int expected : {40, 45}) {
        QScrollBar* const bar = column.verticalScrollBar();
        const int range = bar->maximum();
        bar->setValue(bar->maximum());
        ASSERT_TRUE(spinUntil([&] { return page->cards().size() == expected; })) << page->cards().size();
        spinUntil([&] { return bar->maximum() > range; });
    }
    column.verticalScrollBar()->setValue(0);
    column.verticalScrollBar()->setValue(column.verticalScrollBar()->maximum());
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(page->cards().size(), 45);
}

} // namespace
} // namespace corvel
