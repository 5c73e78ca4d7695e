#pragma once

#include <QDateTime>
#include <QString>

namespace corvel {

// The transcript context of one assistant request: the bounded text that is sent, with the version
// and time of the transcript it was taken from and the length of the whole trimmed transcript.
struct NuvraContextSnapshot {
    QString transcript;
    qint64 transcriptVersion = 0;
    QDateTime transcriptUpdatedAt;
    qint64 originalCharacterCount = 0;

    friend bool operator==(const NuvraContextSnapshot&, const NuvraContextSnapshot&) = default;
};

} // namespace corvel
