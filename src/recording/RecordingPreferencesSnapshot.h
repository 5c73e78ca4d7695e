/*
 * Carries the onboarding flag, both provider lists and the active id of each from loadSnapshot to
 * its caller as one comparable value.
 */
#pragma once

#include "transcription/SummaryProviderConfig.h"
#include "transcription/TranscriptionProviderConfig.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace corvel {

// The recording preferences the app starts with.
struct RecordingPreferencesSnapshot {
    bool hasCompletedOnboarding = false;
    QList<TranscriptionProviderConfig> transcriptionProviderConfigs;
    // Empty only when the list is empty; otherwise loadSnapshot puts in an id that occurs in it.
    std::optional<QUuid> activeTranscriptionProviderId;
    QList<SummaryProviderConfig> summaryProviderConfigs;
    std::optional<QUuid> activeSummaryProviderId;

    friend bool operator==(const RecordingPreferencesSnapshot&,
                           const RecordingPreferencesSnapshot&) = default;
};

} // namespace corvel
