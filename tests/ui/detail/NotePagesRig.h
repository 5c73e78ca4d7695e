/*
 * Sets up the surroundings of a note page so that tests can drive playback and count telemetry
 * without real audio. The constructor fills the environment with pointers to the rig's own members
 * and a factory for fake engines; the player asks that factory when it needs an engine, and the
 * rig remembers the latest one. The static helpers build notes whose times and words follow from
 * the index, so a test can work out what to expect.
 */
#pragma once

#include "foundation/AppTelemetry.h"
#include "foundation/UserDefaults.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "notes/MeetingNoteDetail.h"
#include "support/ManualClock.h"
#include "ui/detail/MeetingNoteDetailEnvironment.h"

#include "support/FakeAnnouncer.h"
#include "support/FakeNotePlaybackEngine.h"
#include "support/SharedTelemetryOverride.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace corvel::notepages {

// What every note-page test needs: English texts, a manual clock, a note page environment whose local
// playback engines are fakes the test can reach, a note player and counted telemetry.
struct NotePagesRig {
    NotePagesRig() {
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        AppTelemetry::shared().configure(true);
        environment.defaults = &defaults;
        environment.clock = &clock;
        environment.announcer = &announcer;
        environment.localPlaybackEngines = [this] {
            auto made = std::make_unique<test::FakeNotePlaybackEngine>();
            // The length is copied when the engine is made, so a test that wants another value has
            // to set engineLength before the player asks for an engine.
            made->length = engineLength;
            // Ownership goes to the caller and the rig keeps a plain pointer, which is good only
            // as long as that engine lives.
            lastEngine = made.get();
            return made;
        };
    }

    // Writes just four bytes, enough for a file to exist at the path. It is closed on return, and
    // asking for the same name again overwrites it.
    QString audioFile(const QString& name = QStringLiteral("meeting.wav")) {
        const QString path = folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("RIFF");
        return path;
    }

    int searchEvents(const QString& scope) const {
        int count = 0;
        for (const auto& event : telemetry.client().events) {
            count += event.name == QStringLiteral("meeting_search_used") &&
                             event.parameters.value(QStringLiteral("scope")) == scope
                         ? 1
                         : 0;
        }
        return count;
    }

    // Turns a minute apart, 55 s long each, with "budget" said in every fifth.
    static QList<SpeakerTurn> minuteTurns(int count) {
        QList<SpeakerTurn> turns;
        for (int index = 0; index < count; ++index) {
            const QString speaker = index % 2 == 0 ? QStringLiteral("Ana") : QStringLiteral("Ben");
            const QString text = index % 5 == 0 ? QStringLiteral("Point %1 about the budget.").arg(index)
                                                : QStringLiteral("Point %1 about the roadmap.").arg(index);
            // Turn 3, for example, is Ben's and runs from 180 to 235 s, leaving 5 s of silence
            // before turn 4. Of twelve turns, 0, 5 and 10 mention the budget.
            turns.append({speaker, text, index * 60.0, index * 60.0 + 55.0});
        }
        return turns;
    }

    // The timestamps argument sets just the item's flag; the turns keep their times either way.
    static MeetingNoteDetail note(const QString& id, int turnCount, bool timestamps = true) {
        MeetingNoteDetail detail;
        detail.item.workspaceID = id;
        detail.item.title = QStringLiteral("Weekly sync");
        detail.item.hasTimestamps = timestamps;
        detail.item.hasSpeakerTurns = true;
        detail.speakerTurns = minuteTurns(turnCount);
        // The plain transcript is put together from the same turns, one "speaker: text" line each,
        // so the two forms agree.
        for (const SpeakerTurn& turn : detail.speakerTurns) {
            detail.transcript += turn.speaker + QStringLiteral(": ") + turn.text + QLatin1Char('\n');
        }
        return detail;
    }

    test::SharedTelemetryOverride telemetry;
    UserDefaults defaults;
    ManualClock clock;
    test::FakeAnnouncer announcer;
    QTemporaryDir folder;
    double engineLength = 3600;
    // Null until the player has asked for its first engine, then replaced each time another is
    // made.
    test::FakeNotePlaybackEngine* lastEngine = nullptr;
    MeetingNoteDetailEnvironment environment;
    // The player is built before the constructor's body fills the environment, so it gets a
    // function that looks up localPlaybackEngines when called. Passing the member itself would
    // hand over an empty function.
    MeetingNoteAudioPlayer player{defaults, clock, [this] { return environment.localPlaybackEngines(); }};
};

} // namespace corvel::notepages
