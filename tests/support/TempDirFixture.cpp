/*
 * Redirects the home and XDG variables into a temporary directory before each test and puts the
 * old values back after it.
 */
#include "support/TempDirFixture.h"

#include <QDir>
#include <QStandardPaths>

namespace corvel::test {

void TempDirFixture::SetUp() {
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    const std::pair<const char*, const char*> vars[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"},
    };
    for (const auto& [name, sub] : vars) {
        // nullopt records a variable that was unset, so that TearDown removes it instead of
        // leaving it set but empty.
        saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        const QString folder = dir_->filePath(QString::fromLatin1(sub));
        QDir().mkpath(folder);
        qputenv(name, folder.toUtf8());
    }
    // In test mode QStandardPaths uses its own test locations and would ignore the XDG folders set
    // above.
    QStandardPaths::setTestModeEnabled(false);
}

void TempDirFixture::TearDown() {
    for (const auto& [name, value] : saved_) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    saved_.clear();
    QStandardPaths::setTestModeEnabled(true);
    dir_.reset();
}

} // namespace corvel::test
