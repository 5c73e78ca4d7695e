#pragma once

#include "notices/SoftwareUpdaterBackend.h"

namespace corvel::test {

// The update framework as the update page sees it: whether it may check, and the checks asked of it.
class FakeUpdaterBackend final : public SoftwareUpdaterBackend {
public:
    void start() override { started = true; }
    bool isStarted() const override { return started; }
    bool canCheckForUpdates() const override { return true; }
    void checkForUpdates() override { ++userChecks; }
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}

    bool started = false;
    int userChecks = 0;
};

} // namespace corvel::test
