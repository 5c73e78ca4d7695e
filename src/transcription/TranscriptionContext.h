#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvel {

// What the recogniser is told about a meeting so names and topic words come out right.
struct TranscriptionContext {
    using Pair = QPair<QString, QString>;

    struct Wire {
        struct Entry {
            QString key;
            QString value;
            friend bool operator==(const Entry&, const Entry&) = default;
        };
        std::optional<QList<Entry>> general;
        std::optional<QString> text;
        std::optional<QStringList> terms;

        // Absent members are left out, never written as null.
        QJsonObject toJson() const;
        friend bool operator==(const Wire&, const Wire&) = default;
    };

    QList<Pair> general;
    std::optional<QString> text;
    QStringList terms;

    // Nothing when there is neither a usable title nor a usable attendee name.
    static std::optional<TranscriptionContext> fromPlannedTitle(const std::optional<QString>& plannedTitle,
                                                                const QStringList& attendeeNames);

    Wire wire() const;
    QJsonObject payload() const { return wire().toJson(); }

    static QList<Pair> clampGeneral(const QList<Pair>& general);
    static QStringList clampTerms(const QStringList& terms);
    static QString packed(const QString& value, qsizetype limit);

    friend bool operator==(const TranscriptionContext&, const TranscriptionContext&) = default;
};

} // namespace corvel
