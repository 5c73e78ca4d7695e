#include "ui/shared/PlansPageOpener.h"

#include "account/AccountModel.h"
#include "foundation/AppTelemetry.h"
#include "platform/ExternalURLOpener.h"

namespace corvel {

bool PlansPageOpener::open(const AccountModel& account, ExternalURLOpener& opener) {
    const std::optional<QUrl> page = account.upgradeURL();
    if (!page) {
        return false;
    }
    // The event is recorded beside the link's own action, whether or not the browser starts.
    AppTelemetry::shared().record(AppTelemetryEvent::plansOpened);
    opener.open(*page);
    return true;
}

} // namespace corvel
