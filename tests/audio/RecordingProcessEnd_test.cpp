/*
 * Kills a process in the middle of a recording and checks that the WAV file it leaves can still be
 * read. The test program starts itself again, filtered to a single test that records into the file
 * named by an environment variable. The parent waits for enough audio on disk, sends SIGKILL or
 * SIGTERM, then compares the size declared in the header with the bytes present. An ordinary run
 * lacks the variable, so the child's test skips itself.
 */
#include "audio/CoreAudioTapRecorder.h"
#include "audio/LocalRecordingPCMReader.h"
#include "audio/PulseTestServer.h"
#include "audio/WavHeaderRegistry.h"
#include "foundation/SystemClock.h"
#include "support/Coro.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

using corvel::test::PulseTestServer;
using corvel::test::spinUntil;

namespace {

constexpr char childVariable[] = "CORVEL_AUDIO_CHILD_RECORDING";

// Starts this test program again as a process that records into `file` until it is killed.
std::unique_ptr<QProcess> startRecordingProcess(const QString& file) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), file);
    // The child is killed on purpose: its leak report would be noise.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=RecordingChildProcess.RecordsUntilKilled")});
    return child;
}

// A missing file has size 0, so the result is negative until the header is written, and a wait for
// some amount of audio simply goes on.
qint64 dataBytesOnDisk(const QString& file) {
    return QFileInfo(file).size() - corvel::WavFileWriter::headerSize;
}

// Reads the data size from bytes 40 to 43 of the 44-byte header, little-endian as on the host. A
// file that cannot be opened or is too short gives 0.
uint32_t declaredDataBytes(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray header = f.read(44);
    uint32_t size = 0;
    if (header.size() == 44) {
        std::memcpy(&size, header.constData() + 40, 4);
    }
    return size;
}

class RecordingProcessEnd : public ::testing::TestWithParam<int> {};

} // namespace

// Not a test of its own: the body of the child process that the tests below start and kill.
TEST(RecordingChildProcess, RecordsUntilKilled) {
    const QString file = qEnvironmentVariable(childVariable);
    if (file.isEmpty()) {
        GTEST_SKIP() << "runs only as the recording process of the tests below";
    }
    // Installed in the child, because this is the process that receives the signal.
    corvel::WavHeaderRegistry::installTerminationHandlers();
    corvel::SystemClock clock;
    corvel::CoreAudioTapRecorder recorder(std::make_shared<corvel::CaptureTapRegistry>(), clock);
    corvel::test::runSync(recorder.startRecording(
        file, false, 24000, [](float, float) {}, [](QByteArrayView) {}));
    // The condition is never true, so this keeps recording for up to two minutes. The limit ends
    // the child even if no signal comes.
    spinUntil([] { return false; }, 120000);
    FAIL() << "the recording process was not ended";
}

TEST_P(RecordingProcessEnd, LeavesAFileThatReadsWhole) {
    ASSERT_TRUE(PulseTestServer::isRunning());
    const int signalNumber = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("killed.wav"));
    auto child = startRecordingProcess(file);
    ASSERT_TRUE(child->waitForStarted());
    // Three seconds of audio on disk, whatever the clock says.
    ASSERT_TRUE(spinUntil([&] { return dataBytesOnDisk(file) >= 3 * 48000; }, 60000));
    ::kill(static_cast<pid_t>(child->processId()), signalNumber);
    ASSERT_TRUE(child->waitForFinished(20000));
    // Qt reports `CrashExit` for a process ended by a signal, so after SIGTERM too the child must
    // die of the signal rather than exit normally.
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);

    const qint64 onDisk = dataBytesOnDisk(file);
    const uint32_t declared = declaredDataBytes(file);
    // SIGKILL cannot be caught, so there the header is only as fresh as its last update during
    // recording. At 24000 mono samples of 2 bytes, one second is 48000 bytes, the lag allowed
    // below.
    if (signalNumber == SIGTERM) {
        EXPECT_EQ(declared, static_cast<uint32_t>(onDisk)) << "the termination handler made the sizes final";
    } else {
        EXPECT_LE(declared, static_cast<uint32_t>(onDisk));
        EXPECT_GE(static_cast<qint64>(declared), onDisk - 48000) << "at most one second behind";
    }

    corvel::LocalRecordingPCMReader reader(file, 24000, 1);
    EXPECT_TRUE(reader.read(0, onDisk)) << "the reader takes everything on disk";

    const auto samples = PulseTestServer::run(QStringLiteral("soxi"), {QStringLiteral("-s"), file});
    ASSERT_TRUE(samples) << "soxi reads the file";
    // Two bytes make a sample: a declared size of 144000 bytes must be read as 72000 samples. The
    // count follows the header, not the file's length, so this holds after SIGKILL too.
    EXPECT_EQ(samples->trimmed().toLongLong(), declared / 2);
}

INSTANTIATE_TEST_SUITE_P(Signals, RecordingProcessEnd, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& param) {
                             // These become part of the test names, which must be unique and made
                             // of letters, digits or underscores.
                             return std::string(param.param == SIGKILL ? "Kill" : "Terminate");
                         });
