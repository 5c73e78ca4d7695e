#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPointer>

namespace corvel {

class SpeakerTranscriptTable;

// A turn's time as a button: named "Play from" and the turn's clock text, described by the turn's spoken
// text, pressed to move playback to the turn's moment (as a click on the time does). Focused while the
// table's keyboard focus is on its turn, where Return and Space press it. Made and kept by the table's
// SpeakerTranscriptAccessible. Main thread.
class SpeakerTurnTimeAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SpeakerTurnTimeAccessible(SpeakerTranscriptTable* table, int row);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QPointer<SpeakerTranscriptTable> table_;
    int row_;
};

} // namespace corvel
