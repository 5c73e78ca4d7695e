#pragma once

#include <QWidget>

namespace corvel {
class CorvelButton;
class UserDefaults;
class ExternalURLOpener;
} // namespace corvel

namespace corvel::test {

// Every design-system component on one canvas window, for screenshots and appearance switches.
class DesignGallery : public QWidget {
public:
    DesignGallery(const UserDefaults& defaults, ExternalURLOpener& opener, QWidget* parent = nullptr);

    CorvelButton* primaryButton() const { return primary_; }
    // A point inside the primary button's fill, away from its label and corners, in gallery coordinates.
    QPoint primaryFillPoint() const;
    // A point of bare canvas.
    QPoint canvasPoint() const { return {width() - 3, height() - 3}; }

private:
    CorvelButton* primary_ = nullptr;
};

} // namespace corvel::test
