#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvel::test {

// What a command-line tool printed (both streams) and how it exited.
struct ToolRun {
    int exitCode = -1;
    QString output;
};

// Runs `program` to its end; none when it is not installed.
std::optional<ToolRun> runTool(const QString& program, const QStringList& arguments);

} // namespace corvel::test
