#pragma once

#include <QSet>
#include <QString>

namespace corvel {

// Retired model ids of the former speech-to-text vendor, in lower case, and their replacements.
struct SonioxModelCatalog {
    static const QSet<QString>& retiredAsyncModels();
    static const QSet<QString>& retiredRealtimeModels();
    static QString currentAsyncModel() { return QStringLiteral("stt-async-v5"); }
    static QString currentRealtimeModel() { return QStringLiteral("stt-rt-v5"); }
};

} // namespace corvel
