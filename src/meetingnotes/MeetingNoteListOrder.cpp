#include "meetingnotes/MeetingNoteListOrder.h"

#include "notes/ReusablePromptRunOrder.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace corvel::MeetingNoteListOrder {

bool notePrecedes(const MeetingNoteItem& a, const MeetingNoteItem& b) {
    if (a.displayDate != b.displayDate) {
        return a.displayDate > b.displayDate;
    }
    return a.modifiedDate > b.modifiedDate;
}

bool promptRunPrecedes(const ReusablePromptRun& a, const ReusablePromptRun& b) {
    return ReusablePromptRunOrder::isBefore(a, b);
}

namespace {

qint64 orderKey(const QDateTime& date) {
    return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

NoteOrderKey noteOrderKey(const QDateTime& displayDate, const QDateTime& modifiedDate) {
    return NoteOrderKey{orderKey(displayDate), orderKey(modifiedDate)};
}

std::vector<qsizetype> noteOrder(const std::vector<NoteOrderKey>& keys) {
    // The note order compares two dates lexicographically: a strict weak order, so the standard
    // stable sort may use it. Comparing QDateTimes converts both sides on every comparison, so the
    // sort runs on the numbers taken once.
    struct Entry {
        NoteOrderKey key;
        qsizetype index;
    };
    std::vector<Entry> entries;
    entries.reserve(keys.size());
    for (const NoteOrderKey& key : keys) {
        entries.push_back({key, static_cast<qsizetype>(entries.size())});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.key.display != b.key.display ? a.key.display > b.key.display
                                              : a.key.modified > b.key.modified;
    });
    std::vector<qsizetype> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries) {
        order.push_back(entry.index);
    }
    return order;
}

void sortNotes(QList<MeetingNoteItem>& items) {
    // Moving a row moves sixteen fields: each row moves once, to its place.
    std::vector<NoteOrderKey> keys;
    keys.reserve(static_cast<std::size_t>(items.size()));
    for (const MeetingNoteItem& item : std::as_const(items)) {
        keys.push_back(noteOrderKey(item.displayDate, item.modifiedDate));
    }
    QList<MeetingNoteItem> sorted;
    sorted.reserve(items.size());
    for (const qsizetype index : noteOrder(keys)) {
        sorted.append(std::move(items[index]));
    }
    items = std::move(sorted);
}

QList<ReusablePromptRun> sortedRuns(const QList<ReusablePromptRun>& runs) {
    return ReusablePromptRunOrder::sorted(runs);
}

} // namespace corvel::MeetingNoteListOrder
