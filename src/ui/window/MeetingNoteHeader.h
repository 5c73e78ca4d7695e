#pragma once

#include "notes/MeetingNoteItem.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;

namespace corvel {

class AppPreferencesModel;
class CorvelIconButton;
class DesktopReduceMotion;
class EditableTitleView;
class MeetingHeaderControl;
class MeetingNotesViewModel;
class UserDefaults;

// The header of a selected note: its title (editable, not while a note mutation runs), the metadata
// row (date, time, length), the more-actions menu (archive or restore, delete) and the assistant
// toggle; on a loaded note also the badge of a transcript the service has not finalised. It follows
// the notes view model: the loaded detail's row, else the selected row. Main thread.
class MeetingNoteHeader : public QWidget {
    Q_OBJECT

public:
    // The loaded note; a note still loading; a note whose load ended without a detail (no length,
    // no assistant toggle).
    enum class Mode { detail, loading, fallback };

    struct Models {
        MeetingNotesViewModel* notes = nullptr;
        AppPreferencesModel* preferences = nullptr; // optional: no toggle without it
        const UserDefaults* defaults = nullptr;
        // optional: the title's and the toggle's hover then change colour at once
        const DesktopReduceMotion* motion = nullptr;
    };

    MeetingNoteHeader(Models models, Mode mode, std::function<void(bool open)> setAssistantPanelOpen,
                      QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    // The row shown: the detail's in detail mode, the selected row otherwise.
    std::optional<MeetingNoteItem> item() const;

    EditableTitleView* titleEditor() const { return title_; }
    QLabel* metadataRow() const { return metadata_; }
    // Why the last rename of this note failed; hidden while there is nothing to tell.
    QLabel* titleErrorLabel() const { return titleError_; }
    CorvelIconButton* moreActionsButton() const { return more_; }
    MeetingHeaderControl* assistantToggle() const { return toggle_; }
    QWidget* finalizationBadge() const { return badge_; }
    QLabel* finalizationBadgeLabel() const { return badgeText_; }
    // The menu last opened, while it is open.
    QMenu* openMenu() const;
    QMenu* showActions();

private:
    void refresh();
    void retranslate();

    Models models_;
    Mode mode_;
    std::function<void(bool)> setAssistantPanelOpen_;
    EditableTitleView* title_;
    QLabel* metadata_;
    QLabel* titleError_;
    CorvelIconButton* more_;
    MeetingHeaderControl* toggle_;
    QWidget* badge_;
    QLabel* badgeText_;
    QPointer<QMenu> menu_;
};

} // namespace corvel
