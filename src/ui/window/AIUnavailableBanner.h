#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace corvel {

class CorvelButton;
class UserDefaults;

// The card a signed-out note page shows under its header: Nuvra's features are unavailable, with a
// button that opens the settings. It follows the app language. Main thread.
class AIUnavailableBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPadding = 12;
    static constexpr int kRadius = 12;

    // `defaults` outlives the banner.
    AIUnavailableBanner(const UserDefaults& defaults, std::function<void()> openSettings,
                        QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QLabel* message() const { return message_; }
    CorvelButton* settingsButton() const { return button_; }

private:
    void retranslate();

    const UserDefaults& defaults_;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    CorvelButton* button_ = nullptr;
};

} // namespace corvel
