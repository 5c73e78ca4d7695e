#pragma once

#include "notes/workspace/WorkspaceSyncFixture.h"

#include "foundation/FilePaths.h"
#include "foundation/SerialWorker.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "notes/MarkdownSink.h"
#include "notes/MeetingNotesWindowModel.h"
#include "support/ScriptedNuvraAnswerer.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>

#include <atomic>
#include <memory>

namespace corvel::test {

// A notes view model over a real notes folder, a real workspace cache, sync engine and repository on
// the stand-in service, the note-file worker and a manual clock.
class MeetingNotesViewModelFixture : public WorkspaceSyncFixture {
protected:
    void SetUp() override {
        WorkspaceSyncFixture::SetUp();
        recordings_ = path(QStringLiteral("Recordings"));
        QDir().mkpath(recordings_);
        defaults_->setString(QString::fromLatin1(FilePaths::kCustomRecordingsDirectoryKey), recordings_);
        defaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        windowModel_ = std::make_unique<MeetingNotesWindowModel>(recordings_);
    }

    void TearDown() override {
        releaseHeldLoads();
        // Requests still on their way finish before the stand-in and the network go: a selection the
        // last reload made may still be fetching its note, and a request cut off by the network's
        // teardown would never resume.
        if (model_) {
            spinUntil([this] { return !model_->isLoadingSelectedContent(); }, 5000);
        }
        if (engine_) {
            spinUntil([this] { return !engine_->isSyncing(kOwner); }, 5000);
        }
        model_.reset();
        spinUntil([] { return false; }, 50);
        WorkspaceSyncFixture::TearDown();
    }

    // Local notes only, or with the workspace engine and repository.
    MeetingNotesViewModel& makeModel(bool withWorkspace, MeetingNotesStore::DirectoryProvider provider = {}) {
        MeetingNotesViewModel::Collaborators collaborators(
            MeetingNotesStore(
                *defaults_, provider ? provider : [this] { return recordings_; }),
            noteFiles_, *defaults_, *clock_);
        if (withWorkspace) {
            collaborators.workspaceSyncEngine = &engine();
            collaborators.workspaceNotesRepository = &repository();
        }
        collaborators.windowModel = windowModel_.get();
        collaborators.summaryService =
            SummaryService{client_, tokenProvider(),
                           []() -> QCoro::Task<APIQualityTier> { co_return APIQualityTier::balanced; }};
        collaborators.entitlementRefresher = [this]() -> QCoro::Task<void> {
            ++entitlementRefreshes_;
            co_return;
        };
        collaborators.detailLoader = [this](const MeetingNotesStore& store, const QString& notePath,
                                            MeetingNotesViewModel::DetailLoadTrigger) {
            if (holdLoads_.load()) {
                held_.release(); // tell the test a load is waiting
                gate_.acquire();
            }
            return store.loadDetail(notePath);
        };
        collaborators.questionAnswerer = questionAnswerer_;
        collaborators.reusablePromptRunner = promptRunner_;
        collaborators.workspaceOwnerID = kOwner;
        collaborators.summaryRefreshInterval = refreshInterval_;
        model_ = std::make_unique<MeetingNotesViewModel>(std::move(collaborators));
        model_->setAutomaticallySelectsLatestNote(false);
        return *model_;
    }

    QString writeNote(const QString& name, const QString& title, const QString& date,
                      const std::optional<QString>& serverNoteID = std::nullopt, const QString& body = {}) {
        QString text = QStringLiteral("# ") + title + QStringLiteral("\n- Date: ") + date + QLatin1Char('\n');
        if (serverNoteID) {
            TranscriptRevisionMetadata metadata;
            metadata.meetingID = QUuid::createUuid();
            metadata.createdAt = at(0);
            metadata.providerType = QStringLiteral("corvel");
            metadata.model = QStringLiteral("managed");
            metadata.serverNoteID = serverNoteID;
            text += *MarkdownSink::transcriptMetadataComment(metadata) + QLatin1Char('\n');
        }
        text += body;
        const QString file = recordings_ + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
        return file;
    }

    // The full note the stand-in serves for GET notes/<id>.
    void serviceFullNote(const APINote& note) { service_->data().notes.insert(note.id, note.toJson()); }

    // Caches the service's notes through a real sync.
    void syncCache() { run(engine().sync()); }

    bool waitForList() {
        return spinUntil([this] { return !model_->isLoading(); });
    }
    bool waitForDetail() {
        return spinUntil([this] { return !model_->isLoadingSelectedContent(); });
    }
    QStringList rowIDs() const {
        QStringList ids;
        for (const MeetingNoteItem& item : model_->notes()) {
            ids.append(item.id());
        }
        return ids;
    }

    // Loads wait until released while holding is on.
    void holdLoads() { holdLoads_ = true; }
    bool waitForHeldLoad() {
        return spinUntil([this] { return held_.tryAcquire(); });
    }
    void releaseHeldLoads() {
        holdLoads_ = false;
        gate_.release(64);
    }

    QString recordings_;
    SerialWorker noteFiles_{QStringLiteral("note-files-test")};
    std::unique_ptr<MeetingNotesWindowModel> windowModel_;
    // The answerer a test may hand the model as its question answerer or prompt runner.
    ScriptedNuvraAnswerer answerer_;
    std::unique_ptr<MeetingNotesViewModel> model_;
    int entitlementRefreshes_ = 0;
    // None unless a test sets them.
    NuvraQuestionAnswering* questionAnswerer_ = nullptr;
    NuvraPromptRunning* promptRunner_ = nullptr;
    double refreshInterval_ = 10;
    std::atomic<bool> holdLoads_{false};
    QSemaphore held_;
    QSemaphore gate_;
};

} // namespace corvel::test
