/*
 * Drives CapturePipeline from raw buffers to the finished file. ingest() converts and queues
 * audio, tick() turns one or more 20 ms steps into chunks for the file, the live stream and the
 * level callback, drain() flushes the rest and finish() ends the recording. The fixture's own
 * pipeline is given no write thread, so its results can be checked as soon as a call returns.
 * Other tests pass in a MixThread to cover batching and a stalled disk. Disk errors are produced
 * by lowering the process's file size limit.
 */
#include "audio/CapturePipeline.h"
#include "audio/LocalRecordingPCMReader.h"
#include "audio/MixThread.h"
#include "audio/ToneAnalysis.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <mutex>
#include <numbers>
#include <sys/resource.h>

using corvel::CaptureFormat;
using corvel::CapturePipeline;
using Source = CapturePipeline::Source;

namespace {

struct Outputs {
    // All chunks joined together, ready to compare with the file; the separate count is needed
    // because joining loses the boundaries.
    QByteArray chunks;
    int chunkCount = 0;
    std::vector<std::pair<float, float>> levels;
    std::vector<QString> lines;
    // Each entry holds whether writing is failing, the errno value and the number of failures in a
    // row.
    std::vector<std::tuple<bool, int, int>> health;
};

class CapturePipelineTest : public ::testing::Test {
protected:
    // Can be called again after finish(): the same path gets a new writer, but the collected
    // outputs are not cleared.
    void start(double rate) {
        path_ = dir_.filePath("rec.wav");
        pipeline_.start(
            std::make_shared<corvel::WavFileWriter>(path_, static_cast<int>(rate)), rate,
            [this](float s, float m) { out_.levels.emplace_back(s, m); },
            [this](QByteArrayView chunk) {
                out_.chunks.append(chunk);
                ++out_.chunkCount;
            },
            [this](bool failing, int error, int count) { out_.health.emplace_back(failing, error, count); });
    }

    void feed(Source source, const CaptureFormat& format, const std::vector<float>& samples) {
        // The bytes carry no type, so the format passed in must describe 32-bit floats.
        pipeline_.ingest(source, format, std::as_bytes(std::span(samples)));
    }

    QByteArray fileData() const {
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Skips the 44-byte WAV header, leaving only samples.
        return file.readAll().mid(44);
    }

    // What a pipeline with a write thread stuck behind the disk drops over `ticks` ticks of `steps`
    // steps each, and the frames it writes once the disk is free again.
    struct StalledDisk {
        uint64_t dropped = 0;
        int64_t written = 0;
    };
    StalledDisk runOnStalledDisk(int ticks, int steps) {
        // Declared before the pipeline that borrows it, so it is destroyed after it.
        corvel::MixThread writeThread("corvel-test-w");
        CapturePipeline pipeline(QStringLiteral("TestRecorder"), {}, &writeThread);
        pipeline.start(std::make_shared<corvel::WavFileWriter>(dir_.filePath("bounded.wav"), 24000), 24000,
                       {}, {}, {});
        std::mutex stall;
        // Taken before the blocking task is posted; the other way round, the write thread could
        // run through the mutex before it is held.
        std::unique_lock disk(stall);
        writeThread.post([&] { const std::lock_guard wait(stall); });
        for (int i = 0; i < ticks; ++i) {
            pipeline.tick(true, steps);
        }
        // Read while the write thread is still stuck, so these are the chunks refused during the
        // stall.
        StalledDisk run{pipeline.droppedChunks(), 0};
        // The write thread must be free before finish(), because the chunks that waited are
        // written then and counted below.
        disk.unlock();
        pipeline.finish();
        run.written = pipeline.writtenFrameCount();
        return run;
    }

    // The pipeline comes last among these members, so it is destroyed first, while the outputs its
    // callbacks refer to still exist.
    QTemporaryDir dir_;
    QString path_;
    Outputs out_;
    CapturePipeline pipeline_{QStringLiteral("TestRecorder"),
                              [this](bool, const QString& line) { out_.lines.push_back(line); }};
};

std::span<const int16_t> samplesOf(const QByteArray& bytes) {
    // A view into the byte array, which must stay alive and unchanged while the span is used.
    return {reinterpret_cast<const int16_t*>(bytes.constData()), static_cast<size_t>(bytes.size()) / 2};
}

} // namespace

TEST_F(CapturePipelineTest, ChunkLengthFollowsTheRate) {
    struct Case {
        double rate;
        int frames;
    };
    // A chunk is a fiftieth of a second: 22050 / 50 = 441, and 11025 / 50 = 220.5 is cut to 220.
    for (const Case& c :
         {Case{24000, 480}, Case{16000, 320}, Case{44100, 882}, Case{22050, 441}, Case{11025, 220}}) {
        start(c.rate);
        EXPECT_EQ(pipeline_.mixChunkFrames(), c.frames) << c.rate;
        pipeline_.finish();
    }
}

TEST_F(CapturePipelineTest, SilentRecordingStillWritesAChunkPerTick) {
    start(24000);
    for (int i = 0; i < 10; ++i) {
        pipeline_.tick(true);
    }
    EXPECT_EQ(out_.chunkCount, 10);
    // Ten chunks of 480 frames at 2 bytes each make 9600 bytes.
    EXPECT_EQ(out_.chunks, QByteArray(9600, '\0'));
    ASSERT_EQ(out_.levels.size(), 10U);
    EXPECT_EQ(out_.levels.front(), std::make_pair(0.0F, 0.0F));
    EXPECT_EQ(pipeline_.writtenFrameCount(), 4800);
    pipeline_.tick(false);
    EXPECT_EQ(out_.chunkCount, 10) << "after the recording only queued audio is written";
}

TEST_F(CapturePipelineTest, MixesBothTonesAndTheChunksEqualTheFile) {
    start(24000);
    const CaptureFormat systemFormat{CaptureFormat::SampleType::float32, 48000, 2};
    const CaptureFormat microphoneFormat{CaptureFormat::SampleType::float32, 44100, 1};
    // 960 frames at 48000 Hz and 882 at 44100 Hz both last 20 ms, so each step brings about one
    // tick's worth from both sources. The step offsets keep the tones continuous.
    for (int step = 0; step < 100; ++step) {
        feed(Source::system, systemFormat,
             corvel::test::sineInterleaved(440, 48000, 2, 960, 0.3, step * 960));
        feed(Source::microphone, microphoneFormat,
             corvel::test::sineInterleaved(880, 44100, 1, 882, 0.3, step * 882));
        pipeline_.tick(true);
    }
    // Resampling does not deliver exactly one chunk per step, so some samples may still be queued
    // after the last tick.
    pipeline_.drain();
    const QString path = pipeline_.finish();
    EXPECT_EQ(path, path_);

    const QByteArray data = fileData();
    EXPECT_EQ(data, out_.chunks);
    // 960 bytes is one chunk: the drained remainder was padded to full length.
    EXPECT_EQ(data.size() % 960, 0);
    const auto samples = samplesOf(data);
    const std::span<const int16_t> middle = samples.subspan(samples.size() / 4, samples.size() / 2);
    // Two equally loud tones each hold close to half of the energy, hence the limit of 0.4.
    EXPECT_GT(corvel::test::goertzelShare(middle, 440, 24000), 0.4);
    EXPECT_GT(corvel::test::goertzelShare(middle, 880, 24000), 0.4);
    // An entry from the middle of the recording, past the converters' start; the expected peak is
    // the amplitude of 0.3.
    EXPECT_NEAR(out_.levels[50].first, 0.3, 0.02);
    EXPECT_NEAR(out_.levels[50].second, 0.3, 0.02);
}

TEST_F(CapturePipelineTest, RecordingFormatBypassesConversion) {
    start(24000);
    std::vector<int16_t> samples(480);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(i * 3);
    }
    pipeline_.ingest(Source::microphone, CaptureFormat::recording(24000), std::as_bytes(std::span(samples)));
    // All 480 frames are there at once, with none held back as a resampler's delay.
    EXPECT_EQ(pipeline_.framesEnqueued(Source::microphone), 480);
    pipeline_.tick(true);
    // The ramp must come out byte for byte, which shows that no filter or rescaling touched it.
    EXPECT_EQ(out_.chunks, QByteArray(reinterpret_cast<const char*>(samples.data()), 960));
}

TEST_F(CapturePipelineTest, MutingMidwayTakesTheSourceOutAtOnce) {
    start(24000);
    const CaptureFormat mono24k{CaptureFormat::SampleType::float32, 24000, 1};
    for (int step = 0; step < 40; ++step) {
        // Muted before this step's audio is fed, so steps 20 to 39 have no microphone.
        if (step == 20) {
            pipeline_.setMuted(Source::microphone, true);
        }
        feed(Source::system, mono24k, corvel::test::sineInterleaved(440, 24000, 1, 480, 0.2, step * 480));
        feed(Source::microphone, mono24k, corvel::test::sineInterleaved(880, 24000, 1, 480, 0.2, step * 480));
        pipeline_.tick(true);
    }
    const auto samples = samplesOf(out_.chunks);
    // Steps 25 to 34, all after the mute.
    const auto after = samples.subspan(25 * 480, 10 * 480);
    EXPECT_LT(corvel::test::goertzelShare(after, 880, 24000), 0.01);
    EXPECT_GT(corvel::test::goertzelShare(after, 440, 24000), 0.9);
    EXPECT_EQ(out_.levels.back().second, 0.0F);
    EXPECT_EQ(pipeline_.framesEnqueued(Source::microphone), 40 * 480 - 0)
        << "muted audio is still converted and counted";
}

TEST_F(CapturePipelineTest, DrainPadsTheLastChunk) {
    start(24000);
    // 700 frames fill one chunk of 480 and leave 220, so the second chunk gets 260 zeros.
    std::vector<int16_t> samples(700, 100);
    pipeline_.ingest(Source::system, CaptureFormat::recording(24000), std::as_bytes(std::span(samples)));
    pipeline_.drain();
    EXPECT_EQ(out_.chunkCount, 2);
    EXPECT_EQ(out_.chunks.size(), 1920);
    EXPECT_EQ(pipeline_.writtenFrameCount(), 960);
}

TEST_F(CapturePipelineTest, HeaderSizesFollowWithinASecond) {
    start(24000);
    // 75 ticks are 1.5 seconds, so the header was refreshed once, after chunk 50, while the file
    // already holds all 75.
    for (int i = 0; i < 75; ++i) {
        pipeline_.tick(true);
    }
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    uint32_t declared = 0;
    // The data size is a 32-bit little-endian field at byte 40 of the header. It is read before
    // finish(), as someone opening a recording still in progress would see it.
    std::memcpy(&declared, bytes.constData() + 40, 4);
    EXPECT_EQ(declared, 50U * 960U) << "refreshed once a second of audio was written";
    EXPECT_EQ(bytes.size() - 44, 75 * 960);
}

TEST_F(CapturePipelineTest, FailingWritesAreLoggedSparinglyAndReportedOnce) {
    start(24000);
    pipeline_.tick(true);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with EFBIG instead.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous;
    // Room for the header and the one chunk already written, so every later write fails.
    limit.rlim_cur = 44 + 960;
    setrlimit(RLIMIT_FSIZE, &limit);
    for (int i = 0; i < 120; ++i) {
        pipeline_.tick(true);
    }
    // The limit holds for the whole process, so it is lifted before anything else is written. Only
    // the soft limit was lowered, which is why it can be raised again.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(out_.chunkCount, 121) << "chunks the file refused still go to the live stream";
    EXPECT_EQ(out_.levels.size(), 121U);
    EXPECT_EQ(pipeline_.writtenFrameCount(), 480);
    EXPECT_EQ(pipeline_.consecutiveWriteFailures(), 120);
    // 120 failures in a row make 1 + 120 / 50 = 3 lines.
    EXPECT_EQ(out_.lines.size(), 3U) << "first failure, then one line per second of failures";
    EXPECT_TRUE(out_.lines.front().startsWith(QStringLiteral("TestRecorder: write failed: ")));
    ASSERT_EQ(out_.health.size(), 1U);
    // Sent at the 50th failure in a row and not repeated at the 100th.
    EXPECT_EQ(out_.health.front(), std::make_tuple(true, EFBIG, 50));

    // The first write that succeeds reports recovery.
    pipeline_.tick(true);
    EXPECT_EQ(out_.chunkCount, 122);
    ASSERT_EQ(out_.health.size(), 2U);
    EXPECT_FALSE(std::get<0>(out_.health.back()));
    // The chunks before and after the failures lie next to each other; the 120 refused ones leave
    // no gap.
    EXPECT_EQ(fileData().size(), 1920);
}

// A tick's chunks go to the file in one write; a disk that fills in the middle of them keeps the
// chunks that fit, whole, and counts only the others as failed.
TEST_F(CapturePipelineTest, StepsRunTogetherOnAFillingDiskKeepWhatFitsInWholeChunks) {
    start(24000);
    // Enough for three ticks of five chunks. At 440 Hz a chunk spans 8.8 cycles, so neighbouring
    // chunks differ and a shift by one would show.
    std::vector<int16_t> tone(15 * 480);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<int16_t>(
            std::lround(9000.0 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 24000.0)));
    }
    pipeline_.ingest(Source::system, CaptureFormat::recording(24000), std::as_bytes(std::span(tone)));
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous;
    // Seven chunks fit: the first tick writes five, and the second finds room for two of its five.
    limit.rlim_cur = 44 + 7 * 960;
    setrlimit(RLIMIT_FSIZE, &limit);
    pipeline_.tick(true, 5);
    pipeline_.tick(true, 5);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(out_.chunkCount, 10) << "every chunk still goes to the live stream";
    EXPECT_EQ(out_.levels.size(), 10U);
    EXPECT_EQ(pipeline_.writtenFrameCount(), 7 * 480);
    // Counts chunks, not write calls: three of the second tick's five did not fit.
    EXPECT_EQ(pipeline_.consecutiveWriteFailures(), 3);
    const QByteArray file = fileData();
    EXPECT_EQ(file.size(), 7 * 960) << "the refused write was cut back to whole chunks";
    EXPECT_EQ(file, out_.chunks.first(7 * 960));

    pipeline_.tick(true, 5);
    EXPECT_EQ(pipeline_.consecutiveWriteFailures(), 0);
    EXPECT_EQ(pipeline_.writtenFrameCount(), 12 * 480);
    // Chunks 0 to 6 are followed directly by 10 to 14; the three refused ones are missing only
    // from the file.
    EXPECT_EQ(fileData(), out_.chunks.first(7 * 960) + out_.chunks.mid(10 * 960));
}

TEST_F(CapturePipelineTest, ChunksWaitingForAStalledDiskAreBoundedAndTheExcessCounted) {
    // The write thread is stuck behind the disk: a minute of chunks waits, the next is dropped.
    const StalledDisk run = runOnStalledDisk(CapturePipeline::maxPendingChunks + 2, 1);
    // Two ticks more than the bound, one chunk each, so two are dropped and the rest reach the
    // file after the stall.
    EXPECT_EQ(run.dropped, 2U);
    EXPECT_EQ(run.written, static_cast<int64_t>(CapturePipeline::maxPendingChunks) * 480);
}

// The mix runs several 20 ms steps per wake-up and hands their chunks to the write thread at once:
// the file, the live chunks and the levels must be those of one step at a time.
TEST_F(CapturePipelineTest, StepsRunTogetherGiveTheChunksOfOneStepAtATime) {
    // In the recording's own format, so every step finds exactly one chunk of each source.
    const CaptureFormat format = CaptureFormat::recording(24000);
    const auto tone = [](double frequency, double amplitude, int step) {
        std::vector<int16_t> samples(480);
        for (size_t i = 0; i < samples.size(); ++i) {
            // Time counts from the start of the recording, so the tone runs on from one step to
            // the next.
            const double t = static_cast<double>(step * 480 + static_cast<int>(i)) / 24000.0;
            samples[i] = static_cast<int16_t>(
                std::lround(amplitude * 32767.0 * std::sin(2 * std::numbers::pi * frequency * t)));
        }
        return samples;
    };
    struct Run {
        QByteArray file;
        QByteArray chunks;
        int chunkCount = 0;
        std::vector<std::pair<float, float>> levels;
    };
    const auto record = [&](int steps) {
        // Each run has its own write thread, pipeline and file, so nothing carries over between
        // batch sizes.
        corvel::MixThread writeThread("corvel-test-w");
        CapturePipeline pipeline(QStringLiteral("TestRecorder"), {}, &writeThread);
        Run run;
        const QString path = dir_.filePath(QStringLiteral("steps-%1.wav").arg(steps));
        pipeline.start(
            std::make_shared<corvel::WavFileWriter>(path, 24000), 24000,
            [&run](float s, float m) { run.levels.emplace_back(s, m); },
            [&run](QByteArrayView chunk) {
                run.chunks.append(chunk);
                ++run.chunkCount;
            },
            {});
        for (int step = 0; step < 100; ++step) {
            const std::vector<int16_t> system = tone(440, 0.3, step);
            // The amplitude climbs from 0.05 to 0.347, so each step has its own level; one peak
            // taken over a whole batch would not match.
            const std::vector<int16_t> microphone = tone(880, 0.05 + 0.003 * step, step);
            pipeline.ingest(Source::system, format, std::as_bytes(std::span(system)));
            pipeline.ingest(Source::microphone, format, std::as_bytes(std::span(microphone)));
            // Ticks only once a full batch is queued. The batch size must divide 100, as 4 and 5
            // do, or the last steps would be left to drain().
            if ((step + 1) % steps == 0) {
                pipeline.tick(true, steps);
            }
        }
        pipeline.drain();
        // The results are read only after finish(), when the write thread has dealt with every
        // chunk.
        EXPECT_EQ(pipeline.finish(), path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        run.file = file.readAll().mid(44);
        return run;
    };
    // The reference run, one step per tick; its file must also equal its own live chunks.
    const Run one = record(1);
    EXPECT_EQ(one.chunkCount, 100);
    EXPECT_EQ(one.file, one.chunks);
    for (const int steps : {5, 4}) {
        SCOPED_TRACE(steps);
        const Run batched = record(steps);
        EXPECT_EQ(batched.chunkCount, one.chunkCount);
        EXPECT_EQ(batched.file, one.file);
        EXPECT_EQ(batched.chunks, one.chunks);
        // Exact float comparison is fine, since both runs do the same arithmetic on the same
        // samples.
        EXPECT_EQ(batched.levels, one.levels);
    }
}

TEST_F(CapturePipelineTest, SilentStepsRunTogetherStillWriteAChunkEach) {
    start(24000);
    // Without queued audio, each of the five steps still yields its own silent chunk: 2 * 5 = 10.
    pipeline_.tick(true, 5);
    pipeline_.tick(true, 5);
    EXPECT_EQ(out_.chunkCount, 10);
    EXPECT_EQ(out_.chunks, QByteArray(9600, '\0'));
    pipeline_.tick(false, 5);
    EXPECT_EQ(out_.chunkCount, 10) << "after the recording only queued audio is written";
}

TEST_F(CapturePipelineTest, StepsRunTogetherForAStalledDiskDropOnlyWhatNoLongerFits) {
    // 3001 chunks wait in ticks of seven steps; the tick that crosses the bound keeps what fits.
    constexpr int steps = 7;
    // Rounding down and adding one goes past the bound by one to seven chunks. With a bound of
    // 3000 that is 429 ticks asking for 3003 chunks, of which 3 are dropped.
    const int ticks = CapturePipeline::maxPendingChunks / steps + 1;
    const StalledDisk run = runOnStalledDisk(ticks, steps);
    const int asked = ticks * steps;
    EXPECT_EQ(run.dropped, static_cast<uint64_t>(asked - CapturePipeline::maxPendingChunks));
    // The last tick is not refused as a whole: its first chunks fill the queue exactly to the
    // bound.
    EXPECT_EQ(run.written, static_cast<int64_t>(CapturePipeline::maxPendingChunks) * 480);
}
