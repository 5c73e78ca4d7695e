#pragma once

#include <QWidget>

#include <functional>

class QTimer;
class QVBoxLayout;

namespace corvel {

class AppNoticeCenter;
class AppUpdater;
class UserDefaults;

// The notice inbox: 360 x 360, a header (title, clear, notification settings) over the signed-in
// account's notices, newest first, each with its icon, title, age and message; a notice that names a
// note opens it as "/<id>", an update advisory offers to install. Showing it marks the inbox read;
// the ages are refreshed every minute while it shows. Main thread.
class NotificationInboxView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 360;

    NotificationInboxView(AppNoticeCenter& center, AppUpdater* updater, const UserDefaults& defaults,
                          std::function<void()> onOpenSettings,
                          std::function<void(const QString&)> onOpenNote, QWidget* parent = nullptr);

    void rebuild();
    // Puts the keyboard on the first notice, or on the settings button while there is none.
    void focusFirstControl();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString localized(const char* key) const;
    QWidget* makeRow(int index);

    AppNoticeCenter& center_;
    AppUpdater* updater_;
    const UserDefaults& defaults_;
    std::function<void()> onOpenSettings_;
    std::function<void(const QString&)> onOpenNote_;
    QWidget* clear_;
    QWidget* settings_ = nullptr;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QTimer* ageTimer_;
    bool opening_ = false;
};

} // namespace corvel
