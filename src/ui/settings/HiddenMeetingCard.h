#pragma once

#include "notes/MeetingNoteItem.h"

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;

namespace corvel {

class CorvelButton;
class CorvelIconButton;
class MediumDateTimeFormatter;
class UserDefaults;

// One hidden meeting: its title, date and time, up to three lines of preview, the button that brings
// it back to the notes list, and a menu (right click, or the "more" button from the keyboard) to open
// its Markdown file or delete it. Every action is disabled while a note is being changed; opening the
// Markdown file is offered only for a local note file. A card can be bound to another meeting, so a
// long list reuses the few cards in view; a menu already open keeps acting on the meeting it was
// opened for. Main thread.
class HiddenMeetingCard : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> showInList;
        // Empty: the note has no file the desktop could open.
        std::function<void()> openMarkdown;
        std::function<void()> remove;
    };

    static constexpr int kPreviewLines = 3;

    // `formatter` and `defaults` are not owned and outlive the card.
    HiddenMeetingCard(const MeetingNoteItem& note, const MediumDateTimeFormatter& formatter, bool isMutating,
                      Actions actions, const UserDefaults& defaults, QWidget* parent = nullptr);

    // The preview as shown: trimmed, at most three lines; none when blank.
    static std::optional<QString> shownPreview(const std::optional<QString>& preview);

    // Shows `note` with its `actions`, every text in the app language of the moment.
    void bind(const MeetingNoteItem& note, Actions actions);
    void setMutating(bool mutating);
    const QString& noteID() const { return noteID_; }
    QLabel* titleLabel() const { return title_; }
    CorvelButton* showInListButton() const { return showInList_; }
    CorvelIconButton* moreButton() const { return more_; }
    QLabel* dateLabel() const { return date_; }
    // Hidden when the note has no preview.
    QLabel* previewLabel() const { return preview_; }
    // Built on each call, as the menu shows it.
    QMenu* makeMenu(QWidget* parent) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString noteID_;
    Actions actions_;
    const MediumDateTimeFormatter& formatter_;
    const UserDefaults& defaults_;
    bool mutating_ = false;
    QLabel* title_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* date_ = nullptr;
    CorvelButton* showInList_ = nullptr;
    CorvelIconButton* more_ = nullptr;
};

} // namespace corvel
