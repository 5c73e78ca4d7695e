#include "account/AccountText.h"

#include "foundation/UserDefaults.h"

#include "account/BrowserCallbackError.h"
#include "api/APIError.h"
#include "notices/LocalizedText.h"

namespace corvel {

QString AccountText::localized(const QString& key) {
    return localizedText(key);
}

QString AccountText::localizedFormat(const QString& key, const QList<text::FormatArg>& arguments) {
    return text::fillPlaceholders(localized(key), arguments);
}

QString AccountText::errorDescription(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        // Account texts follow the system language until they are given the user's defaults.
        const UserDefaults systemLanguage;
        return apiError.errorDescription(systemLanguage);
    } catch (const BrowserCallbackError& browserError) {
        return browserError.errorDescription().value_or(QString());
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace corvel
