#pragma once

#include <QString>

#include <functional>

namespace corvel {

// Told the name of each start-up step as it begins, in order. The app runs without one; tests
// and diagnostics set it to follow the start.
using AppStepObserver = std::function<void(const QString& step)>;

} // namespace corvel
