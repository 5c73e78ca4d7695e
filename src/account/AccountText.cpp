#include "account/AccountText.h"

#include "account/BrowserCallbackError.h"
#include "api/APIError.h"
#include "notices/LocalizedText.h"

namespace corvel {

QString AccountText::localized(const QString& key, const UserDefaults& defaults) {
    return localizedText(defaults, key);
}

QString AccountText::localizedFormat(const QString& key, const QList<text::FormatArg>& arguments,
                                     const UserDefaults& defaults) {
    return text::fillPlaceholders(localized(key, defaults), arguments);
}

QString AccountText::errorDescription(const std::exception_ptr& error, const UserDefaults& defaults) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.errorDescription(defaults);
    } catch (const BrowserCallbackError& browserError) {
        return browserError.errorDescription(defaults).value_or(QString());
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace corvel
