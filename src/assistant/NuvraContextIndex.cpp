/*
 * Keeps each meeting's transcript cut into passages with their terms, so that repeated questions
 * need not divide it again. apply stores a version and reuses the unchanged leading passages;
 * context brings the entry up to date when the caller's input is newer, then answers from a small
 * cache of snapshots or builds one with makeSnapshot. Input older than the stored version is
 * answered directly, without changing the index. Cancellation is reported by throwing.
 */
#include "assistant/NuvraContextIndex.h"

#include "assistant/NuvraContextBuilder.h"
#include "transcription/GraphemeText.h"

#include <algorithm>

namespace corvel {

namespace {

NuvraContextBuilder builderFor(NuvraContextProfile profile) {
    return {characterBudget(profile), recentCharacterBudget(profile)};
}

NuvraContextSnapshot buildFromFallback(const QString& query, NuvraContextProfile profile,
                                       const NuvraContextIndex::Input& fallback,
                                       const CancellationToken& cancellation) {
    // build takes no token, so cancellation can be noticed only before and after it.
    cancellation.throwIfCancelled();
    NuvraContextSnapshot snapshot = builderFor(profile).build(
        query, fallback.transcript, fallback.speakerTurns, fallback.version, fallback.updatedAt);
    cancellation.throwIfCancelled();
    return snapshot;
}

} // namespace

// A limit of zero keeps no snapshots. It must not be negative, because the eviction loop in
// context would go on taking from an empty list.
NuvraContextIndex::NuvraContextIndex(int snapshotCacheLimit)
    : snapshotCacheLimit_(snapshotCacheLimit) {}

QString NuvraContextIndex::normalizedQuery(const QString& query) {
    // Lets questions that differ only in case or spacing share a cached snapshot: "  What IS  next
    // " becomes "what is next".
    return query.toLower().simplified();
}

void NuvraContextIndex::apply(const QUuid& meetingID, const Input& input) {
    const auto existing = entries_.constFind(meetingID);
    // An older version never replaces a newer one. An equal version is applied again.
    if (existing != entries_.constEnd() && existing->version > input.version) {
        return;
    }
    // Starts afresh, so snapshots cached for the previous contents are dropped. The ID counter is
    // carried over so that a new chunk does not get an ID already used for this entry.
    Entry entry;
    if (existing != entries_.constEnd()) {
        entry.nextChunkID = existing->nextChunkID;
        entry.termComputationCount = existing->termComputationCount;
    }
    entry.transcript = NuvraContextSelection::trimmed(input.transcript);
    entry.transcriptLength = grapheme::length(entry.transcript);
    entry.version = input.version;
    entry.updatedAt = input.updatedAt;

    QList<NuvraContextSelection::Passage> passages;
    for (const QString& text :
         NuvraContextBuilder::passageTexts(entry.transcript, input.speakerTurns, false)) {
        qsizetype length = 0;
        const QList<QString> pieces = grapheme::split(text, kChunkWidth, &length);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const bool last = i == pieces.size() - 1;
            // The last piece takes what the full ones leave over, as the others are exactly
            // kChunkWidth long.
            passages.append({pieces.at(i), last ? length - kChunkWidth * (pieces.size() - 1) : kChunkWidth});
        }
    }

    // Counts the leading passages whose text is unchanged. With old passages A, B, C under IDs 1,
    // 2, 3 and new ones A, B, D, E, two are reused and the IDs become 1, 2, 4, 5. A change near
    // the start therefore recomputes everything after it, even passages with the same text.
    qsizetype reused = 0;
    if (existing != entries_.constEnd()) {
        const qsizetype limit = std::min(existing->passages.size(), passages.size());
        while (reused < limit && existing->passages.at(reused).text == passages.at(reused).text) {
            ++reused;
        }
    }
    entry.passages = passages;
    entry.chunkIDs.reserve(static_cast<size_t>(passages.size()));
    entry.terms.reserve(static_cast<size_t>(passages.size()));
    for (qsizetype i = 0; i < passages.size(); ++i) {
        const auto slot = static_cast<size_t>(i);
        if (i < reused) {
            entry.chunkIDs.push_back(existing->chunkIDs[slot]);
            entry.terms.push_back(existing->terms[slot]);
            continue;
        }
        entry.chunkIDs.push_back(++entry.nextChunkID);
        entry.terms.push_back(NuvraContextSelection::significantTerms(passages.at(i).text));
        ++entry.termComputationCount;
    }
    // Must come last: existing points into entries_ and is read until the loop above ends.
    entries_.insert(meetingID, std::move(entry));
}

NuvraContextSnapshot NuvraContextIndex::context(const QUuid& meetingID, const QString& query,
                                                NuvraContextProfile profile, const Input& fallback,
                                                const CancellationToken& cancellation) {
    cancellation.throwIfCancelled();
    auto it = entries_.find(meetingID);
    // The caller holds an older transcript than the index, so its answer is built from its own
    // input and not cached.
    if (it != entries_.end() && it->version > fallback.version) {
        return buildFromFallback(query, profile, fallback, cancellation);
    }
    if (it == entries_.end() || it->version < fallback.version) {
        apply(meetingID, fallback);
    }
    cancellation.throwIfCancelled();
    // Looked up again because apply inserts into entries_, which can invalidate the earlier
    // iterator.
    it = entries_.find(meetingID);
    if (it == entries_.end()) {
        return buildFromFallback(query, profile, fallback, cancellation);
    }
    Entry& entry = *it;
    const SnapshotKey key{entry.version, normalizedQuery(query), profile};
    const auto cached = entry.snapshotCache.constFind(key);
    if (cached != entry.snapshotCache.constEnd()) {
        const NuvraContextSnapshot snapshot = *cached;
        touch(key, entry);
        return snapshot;
    }
    // Throws when cancelled, before anything is inserted, so the cache holds only finished
    // snapshots.
    NuvraContextSnapshot snapshot = makeSnapshot(query, profile, entry, cancellation);
    entry.snapshotCache.insert(key, snapshot);
    touch(key, entry);
    // Drops the least recently used first: with a limit of 2, asking a, b and c removes a. The
    // local snapshot is still returned even if its own cache entry goes.
    while (entry.snapshotLRU.size() > snapshotCacheLimit_) {
        entry.snapshotCache.remove(entry.snapshotLRU.takeFirst());
    }
    return snapshot;
}

NuvraContextSnapshot NuvraContextIndex::makeSnapshot(const QString& query, NuvraContextProfile profile,
                                                     const Entry& entry,
                                                     const CancellationToken& cancellation) {
    cancellation.throwIfCancelled();
    const qsizetype budget = characterBudget(profile);
    // Without passages there is nothing to select from, so the transcript is returned whole.
    if (entry.transcriptLength <= budget || entry.passages.isEmpty()) {
        return {entry.transcript, entry.version, entry.updatedAt, entry.transcriptLength};
    }
    // The terms were computed by apply, so this only hands out references into the entry, which
    // must not change while select runs.
    const auto termsAt = [&entry](qsizetype index) -> const QSet<QString>& {
        return entry.terms[static_cast<size_t>(index)];
    };
    // Handed to select so that a long selection can be abandoned midway.
    const auto checkpoint = [&cancellation] { cancellation.throwIfCancelled(); };
    const QString selected = NuvraContextSelection::select(
        entry.passages, query, budget, recentCharacterBudget(profile), termsAt, checkpoint);
    return {selected, entry.version, entry.updatedAt, entry.transcriptLength};
}

void NuvraContextIndex::touch(const SnapshotKey& key, Entry& entry) {
    // Removing first keeps each key in the list once, with the most recent at the end: touching a
    // in a, b, c gives b, c, a. Eviction relies on that order.
    entry.snapshotLRU.removeAll(key);
    entry.snapshotLRU.append(key);
}

void NuvraContextIndex::remove(const QUuid& meetingID) {
    // The ID and term counters go with the entry, so a later apply starts them anew.
    entries_.remove(meetingID);
}

// A copy of the entry's bookkeeping, or nothing for a meeting that is not indexed. Cached queries
// are in normalized form, least recently used first, and one can appear twice under different
// profiles.
std::optional<NuvraContextIndex::State> NuvraContextIndex::state(const QUuid& meetingID) const {
    const auto it = entries_.constFind(meetingID);
    if (it == entries_.constEnd()) {
        return std::nullopt;
    }
    State state;
    state.version = it->version;
    state.chunkIDs = QList<quint64>(it->chunkIDs.begin(), it->chunkIDs.end());
    for (const NuvraContextSelection::Passage& passage : it->passages) {
        state.chunkTexts.append(passage.text);
    }
    state.termComputationCount = it->termComputationCount;
    for (const SnapshotKey& key : it->snapshotLRU) {
        state.cachedQueries.append(key.query);
    }
    return state;
}

} // namespace corvel
