#pragma once

#include "assistant/NuvraContextProfile.h"
#include "assistant/NuvraContextSelection.h"
#include "assistant/NuvraContextSnapshot.h"
#include "foundation/CancellationToken.h"
#include "transcription/SpeakerTurn.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace corvel {

// The per-meeting passage index and snapshot cache behind `NuvraContextRepository`. Not
// thread-safe: it lives on the repository's worker and is touched only there.
class NuvraContextIndex {
public:
    // Passages wider than this are cut; the width is the same for every profile, so one index
    // serves them all.
    static constexpr qsizetype kChunkWidth = 4000;

    struct Input {
        QString transcript;
        QList<SpeakerTurn> speakerTurns;
        qint64 version = 0;
        QDateTime updatedAt;
    };

    // What is held for a meeting, for diagnostics.
    struct State {
        qint64 version = 0;
        QList<quint64> chunkIDs;
        QList<QString> chunkTexts;
        int termComputationCount = 0;
        // The normalised queries of the cached snapshots, least recently used first.
        QList<QString> cachedQueries;
    };

    explicit NuvraContextIndex(int snapshotCacheLimit);

    // Re-indexes the meeting from `input` unless the meeting's index is newer; the passages of the
    // unchanged prefix keep their identifiers and term sets. Empties the meeting's snapshot cache.
    void apply(const QUuid& meetingID, const Input& input);
    // The snapshot of the meeting for `query` and `profile`; `fallback` is the caller's own copy of
    // the transcript. Throws `CancellationError` at its checks when `cancellation` fires.
    NuvraContextSnapshot context(const QUuid& meetingID, const QString& query, NuvraContextProfile profile,
                                 const Input& fallback, const CancellationToken& cancellation);
    void remove(const QUuid& meetingID);
    std::optional<State> state(const QUuid& meetingID) const;

    // Lower case, white-space runs as one space, no space at the ends.
    static QString normalizedQuery(const QString& query);

private:
    struct SnapshotKey {
        qint64 version = 0;
        QString query;
        NuvraContextProfile profile = NuvraContextProfile::standard;
        friend bool operator==(const SnapshotKey&, const SnapshotKey&) = default;
        friend size_t qHash(const SnapshotKey& key, size_t seed = 0) noexcept {
            return qHashMulti(seed, key.version, key.query, key.profile);
        }
    };

    struct Entry {
        QString transcript;
        qsizetype transcriptLength = 0;
        qint64 version = 0;
        QDateTime updatedAt;
        QList<NuvraContextSelection::Passage> passages;
        std::vector<quint64> chunkIDs;
        std::vector<QSet<QString>> terms;
        quint64 nextChunkID = 0;
        int termComputationCount = 0;
        QHash<SnapshotKey, NuvraContextSnapshot> snapshotCache;
        QList<SnapshotKey> snapshotLRU;
    };

    static NuvraContextSnapshot makeSnapshot(const QString& query, NuvraContextProfile profile,
                                             const Entry& entry, const CancellationToken& cancellation);
    static void touch(const SnapshotKey& key, Entry& entry);

    int snapshotCacheLimit_;
    QHash<QUuid, Entry> entries_;
};

} // namespace corvel
