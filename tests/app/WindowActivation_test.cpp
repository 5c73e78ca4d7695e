/*
 * Checks what becomes of an activation token handed over by a later launch: on Wayland platforms
 * it is put in this process's environment, elsewhere it is refused and the variable is left unset.
 * Each case starts with the variable cleared, and the value found before the test is put back
 * afterwards.
 */
#include "app/WindowActivation.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <string>

namespace corvel {
namespace {

// Where a token passed on by a later launch ends up, by the platform the app runs on.
struct ActivationTokenCase {
    const char* name;
    const char* platform;
    const char* token;
    bool kept;
};

class ActivationTokenTest : public ::testing::TestWithParam<ActivationTokenCase> {
protected:
    void SetUp() override {
        saved_ = qgetenv(kVariable);
        // qgetenv returns an empty array for an unset variable as well as for an empty one, so
        // this flag is needed to restore the right one of the two.
        hadValue_ = qEnvironmentVariableIsSet(kVariable);
        // A token inherited from the desktop session would otherwise make the dropped cases fail.
        qunsetenv(kVariable);
    }
    void TearDown() override {
        if (hadValue_) {
            qputenv(kVariable, saved_);
        } else {
            qunsetenv(kVariable);
        }
    }

    static constexpr char kVariable[] = "XDG_ACTIVATION_TOKEN";
    QByteArray saved_;
    bool hadValue_ = false;
};

TEST_P(ActivationTokenTest, WaylandKeepsItForTheNextActivationAndOthersDropIt) {
    const ActivationTokenCase& given = GetParam();
    EXPECT_EQ(acceptActivationToken(QString::fromLatin1(given.token), QString::fromLatin1(given.platform)),
              given.kept);
    if (given.kept) {
        EXPECT_EQ(qgetenv(kVariable), QByteArray(given.token));
    } else {
        // Tests for absence, not emptiness: the noToken case would pass a comparison with an empty
        // value even if the variable had been set.
        EXPECT_FALSE(qEnvironmentVariableIsSet(kVariable)) << "no program started later inherits it";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ActivationTokenTest,
                         ::testing::Values(ActivationTokenCase{"wayland", "wayland", "token-1", true},
                                           ActivationTokenCase{"waylandEgl", "wayland-egl", "token-2", true},
                                           ActivationTokenCase{"x11", "xcb", "token-3", false},
                                           ActivationTokenCase{"offscreen", "offscreen", "token-4", false},
                                           ActivationTokenCase{"noToken", "wayland", "", false}),
                         [](const auto& generated) { return std::string(generated.param.name); });

} // namespace
} // namespace corvel
