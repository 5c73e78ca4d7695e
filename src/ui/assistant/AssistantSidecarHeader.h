#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace corvel {

class CorvelSymbolButton;
class CorvelSymbolView;
class UserDefaults;

// The panel's header: the Nuvra mark and title, the close button when the panel can be closed, the
// "live" caption while a recorded meeting has a transcript, and a warning whose tool tip says why
// nothing can be asked (no account wins over no transcript). Its texts follow the app language. Main
// thread.
class AssistantSidecarHeader : public QWidget {
    Q_OBJECT

public:
    // `onCollapse` absent: no close button.
    AssistantSidecarHeader(std::function<void()> onCollapse, const UserDefaults& defaults,
                           QWidget* parent = nullptr);

    void setState(bool isEnabled, bool isTranscriptReady, bool isLive);

    // The key of the warning's tool tip, or none when the assistant can be used.
    static std::optional<const char*> unavailableHelpKey(bool isEnabled, bool isTranscriptReady);

    QAbstractButton* closeButton() const;
    QLabel* liveCaption() const { return live_; }
    CorvelSymbolView* warning() const { return warning_; }

private:
    void retranslate();
    void showHelp();

    const UserDefaults& defaults_;
    QLabel* title_ = nullptr;
    CorvelSymbolButton* close_ = nullptr;
    QLabel* live_ = nullptr;
    CorvelSymbolView* warning_ = nullptr;
    std::optional<const char*> helpKey_;
};

} // namespace corvel
