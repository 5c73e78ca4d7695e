/*
 * An abstract interface through which an updater's user interface reaches the application: two
 * questions answered with a bool, and three announcements that return nothing.
 */
#pragma once

#include <QString>

namespace corvel {

// What the updater's user interface asks the application, and tells it.
class SoftwareUpdaterUserDriverDelegate {
public:
    virtual ~SoftwareUpdaterUserDriverDelegate() = default;

    virtual bool supportsGentleScheduledUpdateReminders() = 0;
    virtual bool standardUserDriverShouldHandleShowingScheduledUpdate() = 0;
    virtual void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate,
                                                           const QString& displayVersion) = 0;
    virtual void standardUserDriverDidReceiveUserAttention() = 0;
    virtual void standardUserDriverWillFinishUpdateSession() = 0;

protected:
    // Construction and copying are left to derived classes, so an implementation cannot be sliced
    // by copying it through a reference to this interface.
    SoftwareUpdaterUserDriverDelegate() = default;
    SoftwareUpdaterUserDriverDelegate(const SoftwareUpdaterUserDriverDelegate&) = default;
    SoftwareUpdaterUserDriverDelegate& operator=(const SoftwareUpdaterUserDriverDelegate&) = default;
};

} // namespace corvel
