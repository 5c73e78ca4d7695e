// Cost of listing the active-recording markers (main thread, at every stop) with 200 marker files
// in the folder: target at most 10 ms.
#include "recording/ActiveRecordingMarkerStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Writes the 200 markers once, before the loop, so an iteration times just the listing; the
// temporary folder and its files go away when the function returns.
void BM_MarkersOf200Files(benchmark::State& state) {
    QTemporaryDir folder;
    const corvel::ActiveRecordingMarkerStore store(folder.path());
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    for (int n = 0; n < 200; ++n) {
        corvel::ActiveRecordingMarker marker;
        marker.ownerID = QStringLiteral("owner-%1").arg(n % 3);
        marker.meetingID = QUuid::createUuid();
        marker.audioPath = QStringLiteral("/home/user/.local/share/DivuzoRoredar/Recordings/%1.wav").arg(n);
        // 7919 leaves 119 modulo 200 and shares no factor with it, so the 200 start times are all
        // different but out of order: n = 0, 1, 2 give 0, 119 and 38 seconds.
        marker.startedAt = start.addSecs((n * 7919) % 200);
        marker.outputDeviceName = QStringLiteral("System Audio");
        marker.microphoneDeviceName = QStringLiteral("System Audio");
        marker.systemDeviceName = QStringLiteral("ScreenCaptureKit");
        marker.plannedTitle = QStringLiteral("Weekly planning");
        marker.attendeeNames = {QStringLiteral("Ana"), QStringLiteral("Budi"), QStringLiteral("Citra")};
        store.write(marker);
    }
    for (auto _ : state) {
        const auto markers = store.markers();
        // The count covers all three owner IDs, and a marker that was not written or not read back
        // fails the run instead of making it look faster.
        if (markers.size() != 200)
            state.SkipWithError("not every marker was listed");
        benchmark::DoNotOptimize(markers);
    }
}
BENCHMARK(BM_MarkersOf200Files)->Unit(benchmark::kMillisecond);

} // namespace
