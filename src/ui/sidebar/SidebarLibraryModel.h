#pragma once

#include "ui/sidebar/SidebarLibraryInput.h"
#include "ui/sidebar/SidebarLibraryRow.h"

#include <QAbstractListModel>
#include <QList>

namespace corvel {

class UserDefaults;

// The sidebar's library as one flat list: the groups section (heading, editor, groups with the notes
// of the open ones) and the meetings section (heading, pending meetings, the listed notes, the
// show-more control or the empty text). A new input is compared with the shown rows by key, so only
// rows that appear, vanish, move or change are reported. Texts are read in the app language at the
// moment they are asked for. Main thread.
class SidebarLibraryModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        SelectedRole,
        ExpandedRole,
        CountRole,
        IndentationRole,
        NoteIDRole,
        GroupIDRole,
        SymbolRole,
    };

    explicit SidebarLibraryModel(const UserDefaults& defaults, QObject* parent = nullptr);

    // The rows `input` lists, in order.
    static QList<SidebarLibraryRow> rowsFor(const SidebarLibraryInput& input);

    void setInput(const SidebarLibraryInput& input);
    const SidebarLibraryInput& input() const { return input_; }
    const QList<SidebarLibraryRow>& rows() const { return rows_; }
    const SidebarLibraryRow* rowAt(int row) const;
    // The row with this key, or -1.
    int rowOfKey(const QString& key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QString text(const SidebarLibraryRow& row) const;
    QString accessibleText(const SidebarLibraryRow& row) const;
    QString localized(const char* key) const;
    void applyRows(const QList<SidebarLibraryRow>& target);

    const UserDefaults& defaults_;
    SidebarLibraryInput input_;
    QList<SidebarLibraryRow> rows_;
};

} // namespace corvel
