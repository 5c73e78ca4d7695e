#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class QListView;

namespace corvel {

class ActivatableListAccessible;

// One row of an ActivatableListAccessible: a list item that reads its name, state and place from the
// view each time it is asked, and whose actions open the row ("press", the default) or give it the
// focus. Valid while its view lives and has the row. Main thread.
class ActivatableListItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ActivatableListItemAccessible(QListView* view, int row);

    int row() const { return row_; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QModelIndex index() const;

    QPointer<QListView> view_;
    int row_;
};

} // namespace corvel
