#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

using MathFunction = double (*)(double);

// libm is in every test program (Qt and the C++ runtime bring it), so its functions are found in the
// library and are also visible process-wide.
constexpr const char* kMath = "libm.so.6";

TEST(DynamicLibraryTest, ResolvesWhatTheLibraryHasAndListsWhatItLacksInOrder) {
    const DynamicLibrary math(kMath);
    ASSERT_TRUE(math.isOpen()) << math.error().toStdString();
    EXPECT_TRUE(math.error().isEmpty());

    MathFunction cosine = nullptr;
    MathFunction first = nullptr;
    MathFunction second = nullptr;
    QStringList missing;
    math.resolve("corvel_absent_first", first, missing);
    math.resolve("cos", cosine, missing);
    math.resolve("corvel_absent_second", second, missing);

    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(missing,
              QStringList({QStringLiteral("corvel_absent_first"), QStringLiteral("corvel_absent_second")}));
}

TEST(DynamicLibraryTest, ALibraryThatDoesNotOpenSaysWhyAndResolvesNothing) {
    const DynamicLibrary absent("libcorvel-absent.so.1");
    EXPECT_FALSE(absent.isOpen());
    EXPECT_TRUE(absent.error().contains(QStringLiteral("libcorvel-absent.so.1")))
        << absent.error().toStdString();

    // A lookup without a library handle would search the whole process, where cos is.
    MathFunction cosine = nullptr;
    QStringList missing;
    absent.resolve("cos", cosine, missing);
    EXPECT_EQ(cosine, nullptr);
    EXPECT_EQ(missing, QStringList{QStringLiteral("cos")});
}

TEST(DynamicLibraryTest, CopiesNameTheSameOpenLibrary) {
    const DynamicLibrary math(kMath);
    const DynamicLibrary copy = math;
    MathFunction fromOriginal = nullptr;
    MathFunction fromCopy = nullptr;
    QStringList missing;
    math.resolve("cos", fromOriginal, missing);
    copy.resolve("cos", fromCopy, missing);
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_EQ(fromCopy, fromOriginal);
}

} // namespace
} // namespace corvel
