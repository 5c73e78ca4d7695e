#pragma once

#include <QAccessibleInterface>
#include <QPointer>

namespace corvel {

class SpeakerTranscriptAccessible;
class SpeakerTranscriptTable;

// One row of the speaker transcript as a list item: its spoken text (speaker, time, words; or the
// banner or error line), where it shows, and for a turn whose time can be pressed, that time's button
// as its only child. It follows its row: what the row shows now is what it reports. Made and kept by
// the table's SpeakerTranscriptAccessible. Main thread.
class SpeakerTurnAccessible : public QAccessibleInterface {
public:
    SpeakerTurnAccessible(SpeakerTranscriptTable* table, int row);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

    int row() const { return row_; }

private:
    SpeakerTranscriptAccessible* list() const;

    QPointer<SpeakerTranscriptTable> table_;
    int row_;
};

} // namespace corvel
