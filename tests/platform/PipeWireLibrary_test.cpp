#include "platform/pipewire/PipeWireLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace corvel {
namespace {

TEST(PipeWireLibraryTest, TheInstalledLibraryHasEveryFunction) {
    const PipeWireLibrary* const library = PipeWireLibrary::instance();
    ASSERT_NE(library, nullptr) << PipeWireLibrary::loadError().toStdString();
    EXPECT_TRUE(PipeWireLibrary::loadError().isEmpty());
    EXPECT_NE(library->init, nullptr);
    EXPECT_NE(library->streamQueueBuffer, nullptr);
}

// What a machine without PipeWire, or with a library of another kind under its name, gives.
struct UnusableLibraryCase {
    const char* name;
    const char* soname;
    const char* saying;
};

class PipeWireLibraryUnusableTest : public ::testing::TestWithParam<UnusableLibraryCase> {};

TEST_P(PipeWireLibraryUnusableTest, SaysWhatIsMissing) {
    const UnusableLibraryCase& given = GetParam();
    const QString error = PipeWireLibrary::check(given.soname);
    EXPECT_TRUE(error.contains(QString::fromLatin1(given.saying))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PipeWireLibraryUnusableTest,
    ::testing::Values(UnusableLibraryCase{"absent", "libcorvel-absent.so.1", "libcorvel-absent.so.1"},
                      // libm is in every test program and has none of PipeWire's functions.
                      UnusableLibraryCase{"lackingEveryFunction", "libm.so.6",
                                          "libpipewire lacks pw_init, pw_thread_loop_new"}),
    [](const auto& generated) { return std::string(generated.param.name); });

} // namespace
} // namespace corvel
