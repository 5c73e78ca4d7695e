#pragma once

#include <QWidget>

#include <functional>

namespace corvel {

class DesktopReduceMotion;
class UserDefaults;

// The assistant panel's placeholder while the selected note loads: the header, pulsing title and
// chip bars, and the composer's outline. Read as one element, the loading text.
class AssistantSidecarSkeleton : public QWidget {
    Q_OBJECT

public:
    // `onCollapse` absent: no close button. `motion` is not owned and may be null.
    AssistantSidecarSkeleton(std::function<void()> onCollapse, const UserDefaults& defaults,
                             const DesktopReduceMotion* motion, QWidget* parent = nullptr);
};

} // namespace corvel
