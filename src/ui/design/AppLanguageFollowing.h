#pragma once

#include <QMetaObject>

#include <functional>

class QObject;

namespace corvel {

class UserDefaults;

// The one way a view follows the app language: `retranslate` runs after every change of the language
// stored in `defaults` (whoever made it: the settings page, the preferences model, a test), for as long
// as `receiver` lives, so a view left open shows its texts in the language chosen meanwhile. It runs on
// `receiver`'s thread. Views read the language afresh from `defaults` when they run it.
QMetaObject::Connection followAppLanguage(const UserDefaults& defaults, const QObject* receiver,
                                          std::function<void()> retranslate);

} // namespace corvel
