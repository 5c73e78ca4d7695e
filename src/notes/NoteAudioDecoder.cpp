/*
 * Chooses a decoder by content, not by file name: the head of the source is parsed as a WAV
 * header, and whatever does not parse goes to FFmpeg. The chosen decoder takes over ownership of
 * the source.
 */
#include "notes/NoteAudioDecoder.h"

#include "notes/FfmpegAudioDecoder.h"
#include "notes/WavAudioDecoder.h"
#include "notes/WavHeader.h"

#include <QByteArray>

namespace corvel {

namespace {

// Enough for any WAV header a recorder writes, extra chunks included.
constexpr size_t kHeadBytes = 4096;

} // namespace

std::unique_ptr<NoteAudioDecoder> NoteAudioDecoder::open(std::unique_ptr<NoteAudioByteSource> source) {
    QByteArray head(static_cast<qsizetype>(kHeadBytes), '\0');
    size_t got = 0;
    // A read may deliver less than asked for, so reading goes on until the head is full or the
    // file ends.
    while (got < kHeadBytes) {
        const size_t read =
            source->read(static_cast<int64_t>(got),
                         std::span(reinterpret_cast<std::byte*>(head.data()) + got, kHeadBytes - got));
        if (read == 0) {
            break;
        }
        got += read;
    }
    head.truncate(static_cast<qsizetype>(got));
    if (const std::optional<WavHeader> wav = WavHeader::parse(head)) {
        return std::make_unique<WavAudioDecoder>(std::move(source), *wav);
    }
    return std::make_unique<FfmpegAudioDecoder>(std::move(source));
}

} // namespace corvel
