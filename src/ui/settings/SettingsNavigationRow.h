#pragma once

#include "meetingnotes/SettingsCategory.h"

#include <QAbstractButton>

namespace corvel {

// One row of the settings sidebar: the category's symbol and title on a rounded highlight while it is
// the page shown. The whole row is the hit area; Space and Return press it. Main thread.
class SettingsNavigationRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 34;

    SettingsNavigationRow(SettingsCategory category, QWidget* parent = nullptr);

    SettingsCategory category() const { return category_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SettingsCategory category_;
    bool selected_ = false;
    bool hovered_ = false;
};

} // namespace corvel
