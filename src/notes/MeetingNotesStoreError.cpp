/*
 * Builds the user's message for a folder-listing failure: the permission kind returns a fixed text
 * before the payload is touched, while the other kind has the underlying description filled into
 * its format.
 */
#include "notes/MeetingNotesStoreError.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

namespace corvel {

QString MeetingNotesStoreError::errorDescription(const UserDefaults& defaults) const {
    if (kind_ == Kind::recordingsDirectoryPermissionDenied)
        return LocalizationSupport::localizedString(QStringLiteral("meeting_notes_folder_permission_error"),
                                                    defaults);
    const QString format =
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes_folder_error"), defaults);
    return text::fillPlaceholders(format, {payload_});
}

} // namespace corvel
