#pragma once

#include "notices/SidebarUpdateRowContent.h"

#include <QAbstractButton>

namespace corvel {

class UserDefaults;

// The sidebar's update row: "update required" or "update available", with the version when known.
// Disabled (dimmed, and its hint says why) while no update check may start. Main thread.
class MeetingNotesUpdateAvailableRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 40;

    explicit MeetingNotesUpdateAvailableRow(const UserDefaults& defaults, QWidget* parent = nullptr);

    void setContent(const SidebarUpdateRowContent& content, bool isEnabled);
    QString title() const;
    QString versionLine() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    const UserDefaults& defaults_;
    SidebarUpdateRowContent content_;
};

} // namespace corvel
