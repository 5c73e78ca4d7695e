#pragma once

#include "ui/detail/SpeakerTranscriptTable.h"
#include "ui/detail/SpeakerTranscriptTableConfiguration.h"

#include "foundation/UserDefaults.h"
#include "support/Coro.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <QScrollBar>

#include <memory>

namespace corvel::test {

// `count` turns of three speakers, one every ten seconds (or without times), each a sentence or two.
inline QList<SpeakerTurn> transcriptTurns(int count, bool timed = true, int firstIndex = 0) {
    static const QStringList speakers{QStringLiteral("Ayu"), QStringLiteral("Budi"), QStringLiteral("Citra")};
    QList<SpeakerTurn> turns;
    turns.reserve(count);
    for (int index = firstIndex; index < firstIndex + count; ++index) {
        SpeakerTurn turn;
        turn.speaker = speakers.at(index % 3);
        turn.text = QStringLiteral("Turn %1 says what was agreed about the launch plan").arg(index);
        if (index % 4 == 1) {
            turn.text +=
                QStringLiteral(", and then some more about the budget, the schedule and who follows up "
                               "with the design review next week");
        }
        if (timed) {
            turn.startTime = index * 10.0;
            turn.endTime = index * 10.0 + 9.5;
        }
        turns.append(turn);
    }
    return turns;
}

// A shown table of a fixed size.
class TableHarness {
public:
    explicit TableHarness(QSize size = {640, 400}) {
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        table = std::make_unique<SpeakerTranscriptTable>(defaults);
        table->resize(size);
        table->show();
        QCoreApplication::processEvents();
    }

    // Applies and waits until no pass is left to run.
    void apply(const SpeakerTranscriptTableConfiguration& configuration) {
        table->setConfiguration(configuration);
        settle();
    }
    void settle() const {
        EXPECT_TRUE(spinUntil([this] { return !table->isPassScheduled(); }));
        QCoreApplication::processEvents();
    }
    int value() const { return table->verticalScrollBar()->value(); }
    int maximum() const { return table->verticalScrollBar()->maximum(); }
    // How far the middle of a row lies from the middle of the view.
    int offCentre(int row) const {
        const int middle = table->rowViewportPosition(row) + table->rowHeight(row) / 2;
        return middle - table->viewport()->height() / 2;
    }

    UserDefaults defaults;
    std::unique_ptr<SpeakerTranscriptTable> table;
};

} // namespace corvel::test
