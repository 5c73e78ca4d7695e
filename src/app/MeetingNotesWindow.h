#pragma once

#include <QMainWindow>

namespace corvel {

// The app's one main window. Identified by "meeting-notes-window" so that routes which reopen or focus
// it can find it among the top-level widgets.
class MeetingNotesWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "meeting-notes-window";

    explicit MeetingNotesWindow(QWidget* parent = nullptr);
};

} // namespace corvel
