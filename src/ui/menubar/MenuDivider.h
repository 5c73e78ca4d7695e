#pragma once

#include <QWidget>

namespace corvel {

// A full-width hairline in the border colour between the panel's sections. Main thread.
class MenuDivider : public QWidget {
    Q_OBJECT

public:
    explicit MenuDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvel
