#pragma once

#include "support/Coro.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace corvel::test {

// Points libpipewire (and the PipeWire tools a test starts) at the test services' PipeWire, the one
// with a session manager, while it lives. `folder()` is empty when the services run none.
class PipeWireRuntime {
public:
    PipeWireRuntime()
        : saved_(qgetenv("PIPEWIRE_RUNTIME_DIR"))
        , folder_(qEnvironmentVariable("CORVEL_PIPEWIRE_RUNTIME_DIR")) {
        if (!folder_.isEmpty()) {
            qputenv("PIPEWIRE_RUNTIME_DIR", folder_.toUtf8());
        }
    }
    ~PipeWireRuntime() {
        if (saved_.isEmpty()) {
            qunsetenv("PIPEWIRE_RUNTIME_DIR");
        } else {
            qputenv("PIPEWIRE_RUNTIME_DIR", saved_);
        }
    }
    PipeWireRuntime(const PipeWireRuntime&) = delete;
    PipeWireRuntime& operator=(const PipeWireRuntime&) = delete;

    const QString& folder() const { return folder_; }

private:
    QByteArray saved_;
    QString folder_;
};

// The graph as `pw-dump` shows it at one moment: its nodes and links.
class PipeWireGraph {
public:
    static PipeWireGraph now() {
        QProcess dump;
        dump.start(QStringLiteral("pw-dump"), {});
        dump.waitForFinished(20000);
        PipeWireGraph graph;
        for (const QJsonValue& object : QJsonDocument::fromJson(dump.readAllStandardOutput()).array()) {
            const QString type = object[QLatin1String("type")].toString();
            const QJsonObject info = object[QLatin1String("info")].toObject();
            if (type.endsWith(QLatin1String(":Node"))) {
                graph.nodes_.append(
                    {object[QLatin1String("id")].toInt(), info[QLatin1String("props")].toObject()});
            } else if (type.endsWith(QLatin1String(":Link"))) {
                graph.links_.append({info[QLatin1String("output-node-id")].toInt(),
                                     info[QLatin1String("input-node-id")].toInt()});
            }
        }
        return graph;
    }

    // The nodes whose property `key` is `value`.
    QList<int> nodes(const QString& key, const QString& value) const {
        QList<int> found;
        for (const Node& node : nodes_) {
            if (node.properties[key].toString() == value) {
                found.append(node.id);
            }
        }
        return found;
    }
    // This process's capture streams ("Corvel recording").
    QList<int> recordingStreams() const {
        return nodes(QStringLiteral("media.name"), QStringLiteral("Corvel recording"));
    }
    // Whether the node named `name` is linked to one of this process's capture streams.
    bool recordedFrom(const QString& name) const {
        const QList<int> sources = nodes(QStringLiteral("node.name"), name);
        const QList<int> streams = recordingStreams();
        return std::any_of(links_.begin(), links_.end(), [&](const Link& link) {
            return sources.contains(link.output) && streams.contains(link.input);
        });
    }

private:
    struct Node {
        int id = 0;
        QJsonObject properties;
    };
    struct Link {
        int output = 0;
        int input = 0;
    };
    QList<Node> nodes_;
    QList<Link> links_;
};

// A node of the test's own on the graph, made by the null-audio-sink factory and announced as
// `mediaClass` with `properties` ("key=value ..."); it goes with the pw-cli session that made it.
class PipeWireTestNode {
public:
    PipeWireTestNode(const QString& name, const QString& mediaClass, const QString& properties = {}) {
        session_.start(QStringLiteral("pw-cli"), {});
        session_.waitForStarted();
        // Stdin stays open: at its end pw-cli would exit, and the node with it.
        session_.write(
            QStringLiteral("create-node adapter { factory.name=support.null-audio-sink node.name=%1 "
                           "media.class=%2 audio.position=[MONO] audio.rate=48000 %3 }\n")
                .arg(name, mediaClass, properties)
                .toUtf8());
        exists_ = spinUntil(
            [&] { return PipeWireGraph::now().nodes(QStringLiteral("node.name"), name).size() == 1; }, 20000);
    }
    ~PipeWireTestNode() {
        session_.terminate();
        if (!session_.waitForFinished(10000)) {
            session_.kill();
            session_.waitForFinished();
        }
    }
    PipeWireTestNode(const PipeWireTestNode&) = delete;
    PipeWireTestNode& operator=(const PipeWireTestNode&) = delete;

    bool exists() const { return exists_; }

private:
    QProcess session_;
    bool exists_ = false;
};

} // namespace corvel::test
