#pragma once

#include <QList>
#include <QString>

namespace corvel {

// One entry of a note row's menu, as the overflow button and the context menu both build it.
struct SidebarNoteAction {
    enum class Kind { removeFromGroup, newGroup, addToGroup, archive, deleteNote, divider };

    Kind kind = Kind::divider;
    // The text's key; for the group entries of the add-to-group submenu, the group's own name.
    QString text;
    QString symbol;
    // The group an add or remove entry acts on.
    QString groupID;
    bool isEnabled = true;
    bool isDestructive = false;
    // Add-to-group only: the submenu's entries.
    QList<SidebarNoteAction> submenu;

    friend bool operator==(const SidebarNoteAction&, const SidebarNoteAction&) = default;
};

} // namespace corvel
