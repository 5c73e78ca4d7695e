#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace corvel::test {

// Points HOME and every XDG folder at a fresh temporary directory for the duration of a test, and
// restores them afterwards, so nothing a test writes lands in the real user's folders.
class TempDirFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString root() const { return dir_->path(); }
    QString path(const QString& relative) const { return dir_->filePath(relative); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

} // namespace corvel::test
