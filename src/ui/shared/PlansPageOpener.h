#pragma once

namespace corvel {

class AccountModel;
class ExternalURLOpener;

// Opens the account's plans page in the browser and records "plans_opened", the one way every view
// that offers an upgrade does it. The page is the account's, and only one the service may send the
// user to; without one nothing opens and nothing is recorded.
class PlansPageOpener {
public:
    PlansPageOpener() = delete;

    // True when a page was handed to the browser.
    static bool open(const AccountModel& account, ExternalURLOpener& opener);
};

} // namespace corvel
