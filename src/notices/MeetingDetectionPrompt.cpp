/*
 * Picks the subtitle text by whether the meeting runs in a browser or another application, and
 * fills in the application's display name.
 */
#include "notices/MeetingDetectionPrompt.h"

#include "notices/LocalizedText.h"

namespace corvel {

QString MeetingDetectionPrompt::subtitle(const UserDefaults& defaults) const {
    const QString key = app.kind == MeetingDetectionAppKind::browser
                            ? QStringLiteral("meeting_detection_prompt_browser_subtitle")
                            : QStringLiteral("meeting_detection_prompt_mic_subtitle");
    return localizedFormat(defaults, key, {app.displayName});
}

} // namespace corvel
