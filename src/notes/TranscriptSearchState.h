#pragma once

#include "notes/TranscriptSearchResult.h"
#include "notes/TranscriptSearchSegment.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// What the transcript search bar keeps. After refresh() with an active search, the selection is a
// match of the new result, or absent exactly when the new result has none.
struct TranscriptSearchState {
    QString text; // what the user typed
    TranscriptSearchResult result;
    std::optional<QString> selectedMatchID;
    bool isOpen = false;

    // Runs the active search again over changed segments and keeps the same occurrence selected
    // where it can be found again. Does nothing while no search has run.
    void refresh(const QList<TranscriptSearchSegment>& segments);

    friend bool operator==(const TranscriptSearchState&, const TranscriptSearchState&) = default;
};

} // namespace corvel
