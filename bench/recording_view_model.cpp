// The recording view model's main-thread cost of one live transcript output at 30 000 tokens: what
// runs when the transcript model publishes an output during a recording (speech registration, the
// pending meeting's transcript, the assistant context update being scheduled). Target: at most 1 ms.
#include "assistant/NuvraContextRepository.h"
#include "audio/CaptureTapRegistry.h"
#include "audio/PermissionManager.h"
#include "audio/PermissionStatusModel.h"
#include "audio/RecordingLevelsModel.h"
#include "audio/RecordingSourceMuteModel.h"
#include "foundation/FilePaths.h"
#include "foundation/UserDefaults.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPreferencesModel.h"
#include "notices/AppPresentationModel.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/RecordingPreferencesStore.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "recording/RecordingViewModel.h"
#include "recording/RecordingViewModelFakes.h"
#include "recording/RecordingsFolderCoordinator.h"
#include "recording/ScriptedRecorder.h"
#include "support/ManualClock.h"
#include "transcription/RecordingTranscriptModel.h"
#include "transcription/TranscriptionSettingsModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

using namespace corvel;

// A live output of `tokens` words over a few speakers; `variant` changes its last word.
TranscriptionOutput liveOutput(int tokens, int variant) {
    TranscriptionOutput output;
    QString text;
    QString turnText;
    for (int i = 0; i < tokens; ++i) {
        TranscriptToken token;
        token.text =
            (i + 1 == tokens ? QStringLiteral("end%1").arg(variant) : QStringLiteral("word%1").arg(i % 97)) +
            QLatin1Char(' ');
        token.startTime = i * 0.3;
        token.endTime = i * 0.3 + 0.25;
        token.speaker = QStringLiteral("Speaker %1").arg((i / 40) % 3 + 1);
        output.tokens.append(token);
        text += token.text;
        turnText += token.text;
        if (i % 40 == 39 || i + 1 == tokens) {
            output.speakerTurns.append(
                SpeakerTurn{*token.speaker, turnText.trimmed(), (i - 39) * 0.3, i * 0.3});
            turnText.clear();
        }
    }
    output.transcript = text.trimmed();
    return output;
}

// Runs the event loop until `done` holds, for at most 30 s of wall time.
template <typename Done>
bool spinFor(Done done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > 30000) {
            return false;
        }
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

void BM_LiveOutputAt30000Tokens(benchmark::State& state) {
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    qputenv(FilePaths::kUnitTestHostVariable, "1");

    QTemporaryDir folder;
    ManualClock clock;
    UserDefaults defaults;
    FilePaths::setCustomRecordingsDirectory(folder.path(), defaults);
    AppNoticeCenter notices;
    RecordingStatusModel status(notices, defaults, clock);
    RecordingLevelsModel levels(0, 0);
    RecordingTimerModel timer;
    RecordingTranscriptModel transcript;
    RecordingSourceMuteModel mute(false, false);
    PermissionStatusModel permissions(false, false, false);
    AppPreferencesModel preferences(defaults, {}, RecordingsFolderState{});
    TranscriptionSettingsModel settings(defaults, {TranscriptionProviderConfig::managedCorvel()},
                                        TranscriptionProviderConfig::managedCorvel().id, {}, std::nullopt,
                                        std::nullopt);
    test::FakeNotesWindow notesWindow;
    test::FakePendingMeetings pendingMeetings;
    AppPresentationModel presentation;
    PermissionManager permissionManager(std::make_shared<CaptureTapRegistry>());
    RecordingPreferencesStore preferencesStore(defaults, nullptr);
    RecordingsFolderCoordinator folders(
        defaults, [](const auto&) { return std::nullopt; }, [](const QString&) {});
    ActiveRecordingMarkerStore markers(folder.filePath(QStringLiteral("markers")));
    NuvraContextRepository context(RecordingViewModel::kContextSnapshotCacheLimit,
                                   RecordingViewModel::kContextDebounce, clock);
    const auto script = std::make_shared<test::RecorderScript>();

    RecordingViewModel::Dependencies dependencies;
    dependencies.recordingStatusModel = &status;
    dependencies.recordingLevelsModel = &levels;
    dependencies.recordingTimerModel = &timer;
    dependencies.recordingTranscriptModel = &transcript;
    dependencies.recordingSourceMuteModel = &mute;
    dependencies.permissionStatusModel = &permissions;
    dependencies.appPreferencesModel = &preferences;
    dependencies.transcriptionSettingsModel = &settings;
    dependencies.meetingNotesWindowModel = &notesWindow;
    dependencies.pendingMeetingsModel = &pendingMeetings;
    dependencies.appPresentationModel = &presentation;
    dependencies.permissionManager = &permissionManager;
    dependencies.preferencesStore = &preferencesStore;
    dependencies.recordingsFolderCoordinator = &folders;
    dependencies.clock = &clock;
    dependencies.userDefaults = &defaults;
    dependencies.makeRecorder = test::ScriptedRecorder::factory(script, clock);
    dependencies.activeRecordingMarkerStore = &markers;
    dependencies.nuvraContextRepository = &context;
    dependencies.microphoneAccess = []() -> QCoro::Task<bool> { co_return true; };
    dependencies.settingsPageOpener = [](RecordingViewModel::SettingsPage) {};
    RecordingViewModel viewModel(std::move(dependencies));

    // The view model probes the sound server when it is made, and a start waits for that answer;
    // whatever the server said, system audio counts as granted here, since the recorder is scripted.
    if (!spinFor([&] { return !permissionManager.isProbingAudioCapture(); })) {
        state.SkipWithError("the sound-server probe did not answer");
        return;
    }
    permissions.setHasAudioCapturePermission(true);

    // A recording whose live session cannot open (no account): the output is published by hand.
    bool started = false;
    bool ended = false;
    auto starting = [&]() -> QCoro::Task<void> {
        started = co_await viewModel.startNewRecording();
        ended = true;
    };
    const QCoro::Task<void> startTask = starting();
    spinFor([&] {
        clock.advance(0.1);
        return ended;
    });
    if (!started) {
        const std::string why = status.errorMessage().value_or(QStringLiteral("no answer")).toStdString();
        state.SkipWithError(("the recording did not start: " + why).c_str());
        return;
    }
    const std::array<TranscriptionOutput, 2> outputs{liveOutput(30000, 0), liveOutput(30000, 1)};

    int n = 0;
    for (auto _ : state) {
        transcript.setOutput(outputs[static_cast<size_t>(n++ % 2)]);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (pendingMeetings.rows.isEmpty() ||
        pendingMeetings.rows.first().transcriptVersion < state.iterations()) {
        // Every output differs from the one before, so each must have reached the pending meeting.
        state.SkipWithError("the outputs did not reach the pending meeting");
    }
}
BENCHMARK(BM_LiveOutputAt30000Tokens)->Unit(benchmark::kMicrosecond);

} // namespace
