/*
 * Works out which notes the global search lists, how tall its panel is and what a note row's
 * second line says. The panel runs matchingNotes on a pool for a typed query and directly for a
 * blank one. meetingSubtitle relies on meetingMinutes to turn down unusable durations before it
 * falls back to the date. Nothing is kept between calls.
 */
#include "ui/sidebar/GlobalSearchRules.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "meetingnotes/MeetingNotesGlobalSearchIndex.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace corvel::GlobalSearchRules {

namespace {

// Longer than any meeting: a duration past it is a bad value, and the date says more.
constexpr double kLongestMeetingSeconds = 7.0 * 24 * 3600;

} // namespace

QList<MeetingNoteItem> matchingNotes(const QString& query, const QList<MeetingNoteItem>& notes,
                                     const QHash<QString, QString>& indexedContent,
                                     const CancellationToken& token) {
    const QStringList tokens = MeetingNotesGlobalSearchIndex::searchTokens(query);
    if (tokens.isEmpty()) {
        return notes.mid(0, kRecentNoteCount);
    }
    QList<MeetingNoteItem> matches;
    for (const MeetingNoteItem& note : notes) {
        // Checked before each note, so a cancelled search returns a partial list; the panel drops
        // it because its generation has moved on.
        if (matches.size() >= kMatchLimit || token.isCancelled()) {
            break;
        }
        const auto entry = indexedContent.constFind(note.id());
        // Null means the note has no indexed text. The pointer reaches into the caller's hash,
        // which stays unchanged here.
        const QString* content = entry != indexedContent.cend() ? &entry.value() : nullptr;
        if (MeetingNotesGlobalSearchIndex::noteMatchesTokens(note, content, tokens)) {
            matches.append(note);
        }
    }
    return matches;
}

int panelHeight(int noteCount, int settingsCount) {
    const int total = noteCount + settingsCount;
    if (total == 0) {
        return 260;
    }
    const int sections = (noteCount > 0 ? 1 : 0) + (settingsCount > 0 ? 1 : 0);
    // One note gives 78 + 44 + 27 = 149, raised to 180; three notes and one settings page give
    // 308; longer lists stop at 430 and scroll.
    return std::clamp(78 + 44 * total + 27 * sections, 180, 430);
}

std::optional<qint64> meetingMinutes(std::optional<double> durationSeconds) {
    // NaN needs the finite check: both range comparisons are false for it.
    if (!durationSeconds || !std::isfinite(*durationSeconds) || *durationSeconds < 0 ||
        *durationSeconds > kLongestMeetingSeconds) {
        return std::nullopt;
    }
    // std::llround takes halves away from zero.
    return std::max<qint64>(1, std::llround(*durationSeconds / 60.0));
}

QString meetingSubtitle(const MeetingNoteItem& note, const UserDefaults& defaults) {
    if (const std::optional<QString> preview = text::trimmedNonEmpty(note.preview)) {
        return *preview;
    }
    const std::optional<qint64> minutes = meetingMinutes(note.duration);
    if (!minutes) {
        return QLocale::system().toString(note.displayDate.toLocalTime(), QLocale::ShortFormat);
    }
    return text::fillPlaceholders(
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes_minutes_format"), defaults),
        {*minutes});
}

} // namespace corvel::GlobalSearchRules
