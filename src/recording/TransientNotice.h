#pragma once

#include "recording/RecordingQuotaWarning.h"

#include <QString>

#include <optional>

namespace corvel {

// A short-lived banner about the current or the last recording: a quota warning, a discarded
// too-short recording, a recording without speech.
struct TransientNotice {
    // Information, or a quota warning with its warning.
    class Kind {
    public:
        static Kind info() { return Kind(std::nullopt); }
        static Kind quotaWarning(const RecordingQuotaWarning& warning) { return Kind(warning); }

        bool isInfo() const { return !warning_.has_value(); }
        // The warning of a quota-warning notice; nothing for information.
        const std::optional<RecordingQuotaWarning>& quotaWarning() const { return warning_; }

        friend bool operator==(const Kind&, const Kind&) = default;

    private:
        explicit Kind(std::optional<RecordingQuotaWarning> warning)
            : warning_(std::move(warning)) {}
        std::optional<RecordingQuotaWarning> warning_;
    };

    QString message;
    Kind kind = Kind::info();

    static TransientNotice info(const QString& message) { return {message, Kind::info()}; }
    static TransientNotice quotaWarning(const QString& message, const RecordingQuotaWarning& warning) {
        return {message, Kind::quotaWarning(warning)};
    }

    friend bool operator==(const TransientNotice&, const TransientNotice&) = default;
};

} // namespace corvel
