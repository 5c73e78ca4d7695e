/*
 * Checks how a SizedIconFilesEngine behind a QIcon picks among image files of several sizes, and
 * when it reads them. The fixture writes a red 16, a green 32 and a blue 64 pixel square into a
 * temporary folder, so the colour of a drawn pixmap names its source file.
 */
#include "notices/SizedIconFilesEngine.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

using namespace corvel;

namespace {

// One square file per side, each a colour of its own so a pixmap tells which file it came from.
class SizedIconFilesEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        for (const auto& [side, colour] : kFiles) {
            QImage image(side, side, QImage::Format_ARGB32);
            image.fill(colour);
            const QString path = folder_.filePath(QStringLiteral("%1.png").arg(side));
            ASSERT_TRUE(image.save(path));
            files_.insert(side, path);
        }
    }

    // Reads the centre, away from the edges, where scaling could blend the colour.
    static QColor colourOf(const QPixmap& pixmap) {
        return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
    }

    struct File {
        int side;
        QColor colour;
    };
    static inline const File kFiles[] = {{16, Qt::red}, {32, Qt::green}, {64, Qt::blue}};

    QTemporaryDir folder_;
    QMap<int, QString> files_;
};

TEST_F(SizedIconFilesEngineTest, EachSizeDrawsFromTheSmallestFileAtLeastAsLargeAndNeverScalesUp) {
    // The icon takes ownership of the engine, so nothing here deletes it.
    const QIcon icon(new SizedIconFilesEngine(files_));
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(64, 64)}));
    struct Case {
        QSize asked;
        QSize shown;
        QColor colour;
    };
    // A size between two files takes the larger and shrinks it: 20 comes from the 32 file. For 48
    // by 24 the square must fit the shorter side, so it is 24 wide and again green. At 512 no file
    // is large enough, so the 64 one is shown at its own size.
    const Case cases[] = {
        {QSize(16, 16), QSize(16, 16), Qt::red},    {QSize(12, 12), QSize(12, 12), Qt::red},
        {QSize(20, 20), QSize(20, 20), Qt::green},  {QSize(32, 32), QSize(32, 32), Qt::green},
        {QSize(48, 24), QSize(24, 24), Qt::green},  {QSize(64, 64), QSize(64, 64), Qt::blue},
        {QSize(512, 512), QSize(64, 64), Qt::blue},
    };
    for (const Case& item : cases) {
        const QPixmap pixmap = icon.pixmap(item.asked);
        EXPECT_EQ(pixmap.size(), item.shown) << item.asked.width() << "x" << item.asked.height();
        EXPECT_EQ(colourOf(pixmap), item.colour) << item.asked.width() << "x" << item.asked.height();
        EXPECT_EQ(icon.actualSize(item.asked), item.shown);
    }
    // An invalid size gives a null pixmap.
    EXPECT_TRUE(icon.pixmap(QSize()).isNull());
}

TEST_F(SizedIconFilesEngineTest, AFileIsReadOnlyWhenItsSizeIsFirstDrawn) {
    const QIcon icon(new SizedIconFilesEngine(files_));
    // Gone before anything was drawn: the other sizes still draw, and this one draws nothing.
    ASSERT_TRUE(QFile::remove(files_.value(64)));
    // The missing 64 file does no harm here, since drawing 16 needs its own file alone.
    EXPECT_EQ(colourOf(icon.pixmap(QSize(16, 16))), QColor(Qt::red));
    EXPECT_TRUE(icon.pixmap(QSize(64, 64)).isNull());
    // Once drawn, a size no longer needs its file.
    ASSERT_TRUE(QFile::remove(files_.value(16)));
    EXPECT_EQ(colourOf(icon.pixmap(QSize(16, 16))), QColor(Qt::red));
}

TEST_F(SizedIconFilesEngineTest, AnIconWithoutFilesIsNull) {
    // With no files the engine itself must report that it is null, because the icon does have an
    // engine.
    const QIcon icon(new SizedIconFilesEngine({}));
    EXPECT_TRUE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().isEmpty());
    EXPECT_TRUE(icon.pixmap(QSize(16, 16)).isNull());
}

} // namespace
