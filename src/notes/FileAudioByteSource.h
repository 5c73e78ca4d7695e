#pragma once

#include "notes/NoteAudioByteSource.h"

#include <QFile>
#include <QString>

namespace corvel {

// A local audio file.
class FileAudioByteSource final : public NoteAudioByteSource {
public:
    // Throws NotePlaybackFailure when the file cannot be opened.
    explicit FileAudioByteSource(const QString& path);

    std::optional<int64_t> size() override;
    size_t read(int64_t offset, std::span<std::byte> out) override;

private:
    QFile file_;
};

} // namespace corvel
