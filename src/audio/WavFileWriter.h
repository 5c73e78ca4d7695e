#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <stdexcept>

namespace corvel {

// Failure to create a recording file; `code` is the errno of the failed call.
class WavFileError : public std::runtime_error {
public:
    WavFileError(const QString& path, int code);
    int code() const { return code_; }
    QString path() const { return path_; }

private:
    QString path_;
    int code_;
};

// Writes a mono 16-bit PCM RIFF/WAVE file with the canonical 44-byte header. The header's sizes
// are provisional while writing; `refreshHeader` makes them match what was written so far, and
// closing (or the termination handlers of WavHeaderRegistry) makes them final.
class WavFileWriter {
public:
    static constexpr int headerSize = 44;

    // Creates or truncates the file and writes the header. Throws WavFileError.
    WavFileWriter(const QString& path, int sampleRate);
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Appends samples at the end of the data. Returns 0 or the errno of the failure; after a
    // failure the file is cut back to its previous length so the data stays whole samples.
    int append(std::span<const int16_t> samples);

    // Writes the current sizes into the header. Returns 0 or the errno of the failure.
    int refreshHeader();

    // Refreshes the header and closes the file; the writer is inert afterwards.
    void close();

    QString path() const { return path_; }
    int sampleRate() const { return sampleRate_; }
    int64_t dataByteCount() const { return dataBytes_; }
    int64_t frameCount() const { return dataBytes_ / 2; }
    bool isOpen() const { return fd_ >= 0; }

private:
    QString path_;
    int sampleRate_;
    int fd_ = -1;
    int registrySlot_ = -1;
    int64_t dataBytes_ = 0;
};

} // namespace corvel
