#pragma once

#include <QString>

namespace corvel {

// Speaks a short text to the user's screen reader. The app's implementation sets the accessible
// status text of the main window; with no main window nothing is spoken. Main thread only.
class Announcer {
public:
    virtual ~Announcer() = default;
    virtual void announce(const QString& text) = 0;
};

} // namespace corvel
