#pragma once

#include <QMainWindow>

#include <functional>

class QLabel;

namespace corvel {

class UserDefaults;

// The app's one main window, titled "meeting_notes" and identified by "meeting-notes-window" so that
// routes which reopen or focus it find it among the top-level widgets. It is made when it is opened
// and deleted when the user closes it; the shell decides whether the app keeps running. Ctrl+Q asks
// to quit the app, as the tray's quit row does. Its page is built by the shell's page factory each
// time the window is made.
class MeetingNotesWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr char kIdentifier[] = "meeting-notes-window";
    static constexpr int kDefaultWidth = 1180;
    static constexpr int kDefaultHeight = 760;

    using PageFactory = std::function<QWidget*(QWidget* parent)>;

    // `defaults` (the title's language) is not owned and outlives the window. A change of language
    // retitles it at once.
    MeetingNotesWindow(const UserDefaults& defaults, const PageFactory& page, QWidget* parent = nullptr);

    // The label the announcer speaks through: kept out of sight, read by screen readers.
    QLabel* statusLabel() const { return statusLabel_; }

Q_SIGNALS:
    // Ctrl+Q.
    void quitRequested();
    // The user closed the window; it is deleted a turn later.
    void closed();
    // The window's surface is on screen for the first time: the window paints by the end of the turn.
    // Once per window.
    void firstExposed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void retranslate();

    const UserDefaults& defaults_;
    bool exposed_ = false;
    QLabel* statusLabel_ = nullptr; // child of this window
};

} // namespace corvel
