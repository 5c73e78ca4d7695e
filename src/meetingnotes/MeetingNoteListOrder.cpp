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

// A date as one number that orders like QDateTime: every invalid date equal, and before every valid one.
qint64 orderKey(const QDateTime& date) {
    return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

struct SortEntry {
    qint64 display;
    qint64 modified;
    qsizetype index;
};

} // namespace

void sortNotes(QList<MeetingNoteItem>& items) {
    // The note order compares two dates lexicographically: a strict weak order, so the standard
    // stable sort may use it. Comparing QDateTimes converts both sides on every comparison and moving
    // rows moves sixteen fields, so the sort runs on the dates taken once, then moves each row once.
    std::vector<SortEntry> entries;
    entries.reserve(static_cast<std::size_t>(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const MeetingNoteItem& item = items.at(i);
        entries.push_back({orderKey(item.displayDate), orderKey(item.modifiedDate), i});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const SortEntry& a, const SortEntry& b) {
        return a.display != b.display ? a.display > b.display : a.modified > b.modified;
    });
    QList<MeetingNoteItem> sorted;
    sorted.reserve(items.size());
    for (const SortEntry& entry : entries) {
        sorted.append(std::move(items[entry.index]));
    }
    items = std::move(sorted);
}

QList<ReusablePromptRun> sortedRuns(const QList<ReusablePromptRun>& runs) {
    return ReusablePromptRunOrder::sorted(runs);
}

} // namespace corvel::MeetingNoteListOrder
