#pragma once

#include "foundation/LocalizationSupport.h"
#include "platform/DesktopReduceMotion.h"

#include <QString>

namespace corvel {

class Announcer;
class AsyncClock;
class ExternalURLOpener;
class UserDefaults;

// What every view of the assistant panel reads besides its data: the app language, the clock its
// timers run on, where copies are announced, the desktop's motion setting and the opener of web
// links. None is owned; the composition root keeps each alive longer than any panel. `announcer`,
// `reduceMotion` and `opener` may be null.
struct AssistantPanelServices {
    const UserDefaults* defaults = nullptr;
    const AsyncClock* clock = nullptr;
    Announcer* announcer = nullptr;
    const DesktopReduceMotion* reduceMotion = nullptr;
    ExternalURLOpener* opener = nullptr;

    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults);
    }
    bool reducesMotion() const { return reduceMotion != nullptr && reduceMotion->reduceMotion(); }
};

} // namespace corvel
