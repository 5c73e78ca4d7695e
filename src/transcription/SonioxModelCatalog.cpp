/*
 * Supplies the retired ids as two sets, each built on the first call and kept until the process
 * ends, so the returned references stay valid. Matching is exact: an id in other letter case is
 * not found.
 */
#include "transcription/SonioxModelCatalog.h"

namespace corvel {

const QSet<QString>& SonioxModelCatalog::retiredAsyncModels() {
    static const QSet<QString> models{QStringLiteral("stt-async-v4"), QStringLiteral("stt-async-v3"),
                                      QStringLiteral("stt-async-preview"),
                                      QStringLiteral("stt-async-preview-v1")};
    return models;
}

const QSet<QString>& SonioxModelCatalog::retiredRealtimeModels() {
    static const QSet<QString> models{QStringLiteral("stt-rt-v4"), QStringLiteral("stt-rt-v3"),
                                      QStringLiteral("stt-rt-preview"), QStringLiteral("stt-rt-preview-v1"),
                                      QStringLiteral("stt-rt-preview-v2")};
    return models;
}

} // namespace corvel
