/*
 * Calls back when the stored app language changes, by filtering the defaults' change signal by
 * key.
 */
#include "ui/assistant/AssistantPanelServices.h"

#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"

namespace corvel {

void AssistantPanelServices::followLanguage(QObject* receiver, std::function<void()> retranslate) const {
    followLanguage(*defaults, receiver, std::move(retranslate));
}

void AssistantPanelServices::followLanguage(const UserDefaults& defaults, QObject* receiver,
                                            std::function<void()> retranslate) {
    // The receiver is the connection's context, so destroying it ends the calls. Nothing is called
    // on connecting; callers set their first texts themselves.
    QObject::connect(&defaults, &UserDefaults::changed, receiver,
                     [retranslate = std::move(retranslate)](const QString& key) {
                         if (key == AppLanguage::kDefaultsKey) {
                             retranslate();
                         }
                     });
}

} // namespace corvel
