#pragma once

#include <QAccessibleWidget>

#include <map>

namespace corvel {

class SpeakerTranscriptTable;

// The speaker transcript as assistive technology meets it: a list named "Transcript" with one item per
// row (each turn, and the banner and error line when they show; not the closing spacer), and inside
// each turn item whose time can be pressed a button named after that time ("Play from 00:05") that
// moves playback there. The table's keyboard focus sits on the current turn: on its time button when
// it has one, else on the turn itself. Item and button interfaces are made when first asked for, kept
// by row, and go with the table. Main thread.
class SpeakerTranscriptAccessible : public QAccessibleWidget {
public:
    explicit SpeakerTranscriptAccessible(SpeakerTranscriptTable* table);
    ~SpeakerTranscriptAccessible() override;
    SpeakerTranscriptAccessible(const SpeakerTranscriptAccessible&) = delete;
    SpeakerTranscriptAccessible& operator=(const SpeakerTranscriptAccessible&) = delete;

    // Makes Qt ask this class for every transcript table; safe to call more than once.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The item of a row, and the time button of a turn row (null when it has none).
    QAccessibleInterface* rowItem(int row) const;
    QAccessibleInterface* timeButton(int row) const;
    // The interface the table's keyboard focus is on, or null while it has none.
    QAccessibleInterface* focusedRowInterface() const;

private:
    SpeakerTranscriptTable* table() const;

    mutable std::map<int, QAccessible::Id> items_;
    mutable std::map<int, QAccessible::Id> buttons_;
};

} // namespace corvel
