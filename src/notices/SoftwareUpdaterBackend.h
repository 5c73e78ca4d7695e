#pragma once

namespace corvel {

// The updater the application drives: started once, asked whether a check
// may start, told to check on the user's request.
class SoftwareUpdaterBackend {
public:
    virtual ~SoftwareUpdaterBackend() = default;

    virtual void start() = 0;
    virtual bool isStarted() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool enabled) = 0;

protected:
    SoftwareUpdaterBackend() = default;
    SoftwareUpdaterBackend(const SoftwareUpdaterBackend&) = default;
    SoftwareUpdaterBackend& operator=(const SoftwareUpdaterBackend&) = default;
};

} // namespace corvel
