#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel {

// The product's own monochrome icons. Each has a raw value (its resource file is
// "CorvelProductIcon-<raw value>") and a symbol drawn when its artwork is missing or unreadable.
enum class CorvelProductIconName : std::uint8_t {
    act,
    calendar,
    chat,
    clock,
    deleteIcon,
    detailsTab,
    document,
    home,
    meetings,
    message,
    microphone,
    more,
    pause,
    people,
    play,
    record,
    search,
    share,
    speaker,
    stop,
    summarize,
    summaryTab,
    templates,
    transcribe,
    transcriptTab,
    trash,
    understand,
    nuvra,
};

const QList<CorvelProductIconName>& allProductIconNames();
QString rawValue(CorvelProductIconName name);
std::optional<CorvelProductIconName> productIconNameFromRawValue(const QString& rawValue);
QString fallbackSymbolName(CorvelProductIconName name);

} // namespace corvel
