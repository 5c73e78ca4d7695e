#include "platform/OptionalLibrary.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <thread>
#include <vector>

namespace corvel {
namespace {

// A library whose load counts its calls and finds everything.
class PresentLibrary final {
public:
    static inline std::atomic<int> loads = 0;
    int answer = 0;

private:
    friend class OptionalLibrary<PresentLibrary>;

    PresentLibrary() = default;
    QString load() {
        ++loads;
        answer = 42;
        return {};
    }
};

// A library whose load counts its calls and lacks a function.
class LackingLibrary final {
public:
    static inline std::atomic<int> loads = 0;

private:
    friend class OptionalLibrary<LackingLibrary>;

    LackingLibrary() = default;
    QString load() {
        ++loads;
        return QStringLiteral("The library lacks f");
    }
};

// Many threads asking at once, as a decoder and the calendar's worker may on their first use.
template <typename Library>
std::vector<const Library*> askFromThreads() {
    std::vector<const Library*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < seen.size(); ++index) {
        threads.emplace_back([&seen, index] { seen[index] = OptionalLibrary<Library>::instance(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return seen;
}

TEST(OptionalLibraryTest, LoadsOnceWhoeverAsksFirstAndKeepsWhatItFound) {
    const std::vector<const PresentLibrary*> seen = askFromThreads<PresentLibrary>();
    const PresentLibrary* const loaded = OptionalLibrary<PresentLibrary>::instance();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->answer, 42);
    for (const PresentLibrary* library : seen) {
        EXPECT_EQ(library, loaded);
    }
    EXPECT_TRUE(OptionalLibrary<PresentLibrary>::loadError().isEmpty());
    EXPECT_EQ(PresentLibrary::loads, 1);
}

TEST(OptionalLibraryTest, AFailedLoadIsKeptAndNotRetried) {
    const std::vector<const LackingLibrary*> seen = askFromThreads<LackingLibrary>();
    for (const LackingLibrary* library : seen) {
        EXPECT_EQ(library, nullptr);
    }
    EXPECT_EQ(OptionalLibrary<LackingLibrary>::instance(), nullptr);
    EXPECT_EQ(OptionalLibrary<LackingLibrary>::loadError(), QStringLiteral("The library lacks f"));
    EXPECT_EQ(LackingLibrary::loads, 1);
}

} // namespace
} // namespace corvel
