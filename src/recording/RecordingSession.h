#pragma once

#include "audio/AudioDeviceInfo.h"
#include "audio/AudioQuality.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvel {

// The record of one recording, built once when the recorder has started and never changed after.
// The device names are kept verbatim ("System Audio", "System Audio", "ScreenCaptureKit"): the
// active-recording markers store them, and markers written by earlier versions must read the same.
// A plain value; it may cross threads.
struct RecordingSession {
    // When the recorder had started.
    QDateTime startedAt;
    // Absolute path of the WAV file the recorder writes.
    QString recordURL;
    // Absolute path of the audio file every later stage reads (the stop, the pending meeting, the
    // pending note); the same file as `recordURL` for every recording made here.
    QString finalAudioURL;
    AudioDeviceInfo outputDevice;
    AudioDeviceInfo micDevice;
    AudioDeviceInfo systemDevice;
    AudioQuality audioQuality = AudioQuality::compact;
    // From the calendar event that matched the start, if any.
    std::optional<QString> plannedTitle;
    QStringList attendeeNames;

    static constexpr char kOutputDeviceName[] = "System Audio";
    static constexpr char kMicDeviceName[] = "System Audio";
    static constexpr char kSystemDeviceName[] = "ScreenCaptureKit";

    // The session of a new recording into `audioFile`: both paths on that file and the three fixed
    // device records (id 0).
    static RecordingSession make(const QDateTime& startedAt, const QString& audioFile,
                                 AudioQuality audioQuality, const std::optional<QString>& plannedTitle,
                                 const QStringList& attendeeNames);

    friend bool operator==(const RecordingSession&, const RecordingSession&) = default;
};

} // namespace corvel
