/*
 * Composes the what() text from the kind's symbolic name and the detail, and keeps the kind, close
 * code and response as separate values for callers.
 */
#include "platform/websocket/WebSocketError.h"

namespace corvel {

WebSocketError::WebSocketError(WebSocketErrorKind kind, const QString& detail,
                               std::optional<quint16> closeCode, std::optional<HttpResponseHead> response)
    : std::runtime_error(QStringLiteral("%1: %2").arg(symbolicName(kind), detail).toStdString())
    , kind_(kind)
    , closeCode_(closeCode)
    , response_(std::move(response)) {}

} // namespace corvel
