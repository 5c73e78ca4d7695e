#pragma once

#include <QWidget>

#include <functional>

namespace corvel {

class DesktopReduceMotion;
class UserDefaults;

// The assistant panel's placeholder while the selected note loads, on the panel's canvas: the header,
// pulsing title and chip bars, and the composer's outline. Read as one element, the loading text,
// which follows the app language.
class AssistantSidecarSkeleton : public QWidget {
    Q_OBJECT

public:
    // `onCollapse` absent: no close button. `motion` is not owned and may be null.
    AssistantSidecarSkeleton(std::function<void()> onCollapse, const UserDefaults& defaults,
                             const DesktopReduceMotion* motion, QWidget* parent = nullptr);

    // The chip placeholders' widths when the row has room; a narrower row shrinks them.
    static constexpr int kChipWidths[] = {96, 104, 112};

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvel
