/*
 * Checks that followAppLanguage runs its callback when the stored language really changes, and
 * stops once the receiver is destroyed. One store and one counter run through all the writes, so
 * their order matters.
 */
#include "ui/design/AppLanguageFollowing.h"

#include "foundation/UserDefaults.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace corvel;

namespace {

// Writes to the store in order, each with the number of calls expected after it.
struct Write {
    const char* what;
    const char* key;
    const char* value; // null removes the key
    // A running total, not the number of calls this write adds.
    int callsAfter;
};

} // namespace

TEST(AppLanguageFollowingTest, RunsOnEveryChangeOfTheLanguageAndOnlyWhileTheReceiverLives) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    auto receiver = std::make_unique<QObject>();
    int calls = 0;
    followAppLanguage(defaults, receiver.get(), [&calls] { ++calls; });

    // For example, storing "id" over "en" gives 1 and storing "id" again stays at 1. Removing the
    // key counts as a change and gives 2.
    for (const Write& write : {
             Write{"another language", "appLanguage", "id", 1},
             Write{"the same language again", "appLanguage", "id", 1},
             Write{"another key", "appearance", "dark", 1},
             Write{"a key that only starts alike", "appLanguageHint", "en", 1},
             Write{"back to the system's language", "appLanguage", nullptr, 2},
             Write{"a language chosen again", "appLanguage", "en", 3},
         }) {
        SCOPED_TRACE(write.what);
        if (write.value != nullptr) {
            defaults.setString(QString::fromLatin1(write.key), QString::fromLatin1(write.value));
        } else {
            defaults.remove(QString::fromLatin1(write.key));
        }
        EXPECT_EQ(calls, write.callsAfter);
    }

    // Destroyed before a write that is a real change, from "en" to "id". A callback that outlived
    // its receiver would bring the count to 4.
    receiver.reset();
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(calls, 3) << "a view that is gone is not called";
}
