#pragma once

#include "platform/ApplicationActivitySource.h"

namespace corvel {

// Follows QGuiApplication::applicationStateChanged: entering the active state emits becameActive,
// leaving it emits resignedActive. Some desktops never report an active state; callers must not rely
// on ever hearing from it.
class QtApplicationActivitySource final : public ApplicationActivitySource {
    Q_OBJECT

public:
    explicit QtApplicationActivitySource(QObject* parent = nullptr);

private:
    bool active_ = false;
};

} // namespace corvel
