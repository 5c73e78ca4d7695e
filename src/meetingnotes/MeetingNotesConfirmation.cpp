/*
 * Turns confirmation kinds into text and back through one table, on which the hash and the id rest
 * as well.
 */
#include "meetingnotes/MeetingNotesConfirmation.h"

#include <array>
#include <utility>

namespace corvel {

namespace {

constexpr std::array<std::pair<MeetingNotesConfirmationKind, const char*>, 4> kRawValues{{
    {MeetingNotesConfirmationKind::archive, "archive"},
    {MeetingNotesConfirmationKind::unarchive, "unarchive"},
    {MeetingNotesConfirmationKind::deleteMeeting, "deleteMeeting"},
    {MeetingNotesConfirmationKind::deleteFromArchive, "deleteFromArchive"},
}};

} // namespace

QString rawValue(MeetingNotesConfirmationKind kind) {
    for (const auto& [candidate, text] : kRawValues) {
        if (candidate == kind) {
            return QString::fromLatin1(text);
        }
    }
    // A kind without a row in the table ends here, and its id would then begin with the dash.
    return {};
}

std::optional<MeetingNotesConfirmationKind> meetingNotesConfirmationKind(const QString& raw) {
    for (const auto& [kind, text] : kRawValues) {
        if (raw == QLatin1String(text)) {
            return kind;
        }
    }
    return std::nullopt;
}

// The inner call takes Qt's overload for QString, so this does not recurse.
size_t qHash(MeetingNotesConfirmationKind kind, size_t seed) noexcept {
    return qHash(rawValue(kind), seed);
}

// No kind's text holds a dash, so the first one ends the kind: archive and "/n/a-b" give
// "archive-/n/a-b".
QString MeetingNotesConfirmation::id() const {
    return rawValue(kind) + QLatin1Char('-') + notePath;
}

} // namespace corvel
