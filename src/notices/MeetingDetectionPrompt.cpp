#include "notices/MeetingDetectionPrompt.h"

#include "notices/LocalizedText.h"

namespace corvel {

QString MeetingDetectionPrompt::subtitle() const {
    const QString key = app.kind == MeetingDetectionAppKind::browser
                            ? QStringLiteral("meeting_detection_prompt_browser_subtitle")
                            : QStringLiteral("meeting_detection_prompt_mic_subtitle");
    return localizedFormat(key, {app.displayName});
}

} // namespace corvel
