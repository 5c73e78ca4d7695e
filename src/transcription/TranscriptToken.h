#pragma once

#include <QString>

#include <optional>

namespace corvel {

struct TranscriptToken {
    QString text;
    std::optional<double> startTime;
    std::optional<double> endTime;
    std::optional<QString> speaker;
    std::optional<double> confidence;

    friend bool operator==(const TranscriptToken&, const TranscriptToken&) = default;
};

} // namespace corvel
