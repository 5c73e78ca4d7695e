/*
 * Checks a store of upload bytes against plain QByteArrays and QCryptographicHash: what it holds,
 * its running digest, its ranged reads and the life of the file behind it. The file goes either
 * with the last shared owner or earlier through release(), after which size and digest still
 * answer but the bytes are gone.
 */
#include "standin/StandInUploadBytes.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using corvel::standin::StandInUploadBytes;

namespace {

// The bytes depend only on index and seed, so expected data can be rebuilt at will. With seed 3
// they begin 0, 33, 66. Raising the seed by one changes only some of them: at index 1, seed 0
// gives 32 and seed 1 gives 33.
QByteArray pattern(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + seed) >> 2);
    }
    return bytes;
}

} // namespace

TEST(StandInUploadBytesTest, HoldsWhatWasAppendedInOrderWithItsDigest) {
    struct Case {
        const char* name;
        QList<qsizetype> pieces;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"one byte", {1}},
        {"an empty piece between two", {1000, 0, 17}},
        {"chunks of megabytes", {8 * 1024 * 1024, 3 * 1024 * 1024 + 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInUploadBytes held;
        QByteArray expected;
        for (qsizetype i = 0; i < c.pieces.size(); ++i) {
            const QByteArray piece = pattern(c.pieces.at(i), static_cast<int>(i));
            ASSERT_TRUE(held.append(piece));
            expected += piece;
            // The digest is asked for after each piece, so reading it must not end the running
            // hash: later pieces still have to extend it.
            EXPECT_EQ(held.sha256Hex(),
                      QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex())
                << "the digest of the bytes so far, after piece " << i;
        }
        // For the case without pieces the loop does not run, and these lines alone check the empty
        // store, including the digest of no bytes.
        EXPECT_EQ(held.size(), expected.size());
        EXPECT_EQ(held.readAll(), expected);
        EXPECT_EQ(held.sha256Hex(), QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex());
    }
}

TEST(StandInUploadBytesTest, ReadsARangeClippedToWhatItHolds) {
    StandInUploadBytes held;
    const QByteArray bytes = pattern(4096, 3);
    ASSERT_TRUE(held.append(bytes));
    EXPECT_EQ(held.read(100, 50), bytes.mid(100, 50));
    // 4000 + 500 passes the end at 4096, so only the last 96 bytes come back.
    EXPECT_EQ(held.read(4000, 500), bytes.mid(4000));
    // An offset equal to the size is already past the last byte.
    EXPECT_TRUE(held.read(4096, 1).isEmpty());
    EXPECT_TRUE(held.read(-1, 10).isEmpty());
}

TEST(StandInUploadBytesTest, ItsFileGoesWithTheLastHolder) {
    auto held = std::make_shared<StandInUploadBytes>();
    EXPECT_TRUE(held->fileName().isEmpty()) << "no file before the first bytes";
    ASSERT_TRUE(held->append("RIFF"));
    // The path is copied now, since no object is left to ask once both owners are gone.
    const QString path = held->fileName();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QFile::exists(path));
    auto copy = held;
    held.reset();
    EXPECT_TRUE(QFile::exists(path)) << "a copy of the upload still holds it";
    copy.reset();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(StandInUploadBytesTest, LettingGoRemovesTheFileAndKeepsSizeAndDigest) {
    StandInUploadBytes held;
    const QByteArray bytes = pattern(70000, 5);
    ASSERT_TRUE(held.append(bytes));
    const QString path = held.fileName();
    held.release();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(held.size(), bytes.size());
    EXPECT_EQ(held.sha256Hex(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(held.readAll().isEmpty());
    EXPECT_FALSE(held.append("more")) << "nothing is added to a let-go upload";
    // The refused append must leave the size as it was.
    EXPECT_EQ(held.size(), bytes.size());
}
