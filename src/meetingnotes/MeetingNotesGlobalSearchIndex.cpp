#include "meetingnotes/MeetingNotesGlobalSearchIndex.h"

#include <QStringList>

namespace corvel::MeetingNotesGlobalSearchIndex {

QString searchableText(const APINote& note) {
    QStringList parts{note.title};
    if (note.transcript) {
        for (const APISpeakerTurn& turn : note.transcript->speakerTurns) {
            parts.append(turn.text);
        }
    }
    if (note.summary) {
        parts.append(note.summary->markdown);
    }
    return parts.join(QLatin1Char('\n'));
}

QHash<QString, QString> assemble(const QHash<QString, QString>& localTexts,
                                 const QHash<QString, QString>& workspaceTexts,
                                 const QSet<QString>& listedIDs) {
    QHash<QString, QString> combined = localTexts;
    for (auto it = workspaceTexts.cbegin(); it != workspaceTexts.cend(); ++it) {
        const auto local = combined.find(it.key());
        if (local == combined.end()) {
            combined.insert(it.key(), it.value());
        } else {
            *local = *local + QLatin1Char('\n') + it.value();
        }
    }
    for (auto it = combined.begin(); it != combined.end();) {
        it = listedIDs.contains(it.key()) ? std::next(it) : combined.erase(it);
    }
    return combined;
}

} // namespace corvel::MeetingNotesGlobalSearchIndex
