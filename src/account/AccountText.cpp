/*
 * Turns a caught exception into display text by rethrowing it and letting the first matching
 * handler choose. The pointer must hold an exception, as rethrow_exception requires.
 */
#include "account/AccountText.h"

#include "account/BrowserCallbackError.h"
#include "api/APIError.h"

namespace corvel {

QString AccountText::errorDescription(const std::exception_ptr& error, const UserDefaults& defaults) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.errorDescription(defaults);
    } catch (const BrowserCallbackError& browserError) {
        // A cancelled flow has no text, so it yields an empty string rather than "unknown error".
        return browserError.errorDescription(defaults).value_or(QString());
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace corvel
