/*
 * Narrows the defaults' general change signal to the language key: the lambda owns the callback
 * and compares each changed key, and passing the receiver as context ends the connection when it
 * is destroyed.
 */
#include "ui/design/AppLanguageFollowing.h"

#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"

namespace corvel {

QMetaObject::Connection followAppLanguage(const UserDefaults& defaults, const QObject* receiver,
                                          std::function<void()> retranslate) {
    return QObject::connect(&defaults, &UserDefaults::changed, receiver,
                            [retranslate = std::move(retranslate)](const QString& key) {
                                if (key == AppLanguage::kDefaultsKey) {
                                    retranslate();
                                }
                            });
}

} // namespace corvel
