#pragma once

#include "notices/UpdateCheckRefusal.h"

#include <QUrl>

#include <functional>
#include <optional>

namespace corvel {

// What the updater asks the application.
class SoftwareUpdaterDelegate {
public:
    virtual ~SoftwareUpdaterDelegate() = default;

    // None allows the check; a refusal says why not.
    virtual std::optional<UpdateCheckRefusal> mayPerformUpdateCheck() = 0;
    // A feed address replacing the configured one, when there is one.
    virtual std::optional<QUrl> feedURL() = 0;
    // True when the application will call `relaunch` itself later.
    virtual bool shouldPostponeRelaunch(std::function<void()> relaunch) = 0;

protected:
    SoftwareUpdaterDelegate() = default;
    SoftwareUpdaterDelegate(const SoftwareUpdaterDelegate&) = default;
    SoftwareUpdaterDelegate& operator=(const SoftwareUpdaterDelegate&) = default;
};

} // namespace corvel
