#pragma once

#include <QObject>

namespace corvel {

// Tells when the application stops or starts being the one the user works in. Browser hand-offs
// watch it to notice that the user came back without finishing in the browser. This base class
// emits only what its owner emits, which is what tests drive; QtApplicationActivitySource follows
// the real application state.
class ApplicationActivitySource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void resignedActive();
    void becameActive();
};

} // namespace corvel
