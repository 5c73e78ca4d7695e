#pragma once

#include "ui/detail/SpeakerTranscriptTableConfiguration.h"
#include "ui/detail/TranscriptTableRow.h"

#include <QAbstractTableModel>
#include <QList>

namespace corvel {

// The rows of the speaker transcript, one column: the banner when no turn has a time, one row per
// turn, the error line when there is one, and the closing spacer. It holds the configuration last
// applied (sharing its turn list) and tells its view exactly what changed: appended turns as inserted
// rows, reloaded rows as changed data, anything else as a reset. Each row's accessible text is the
// speaker, the time and the text. Main thread.
class SpeakerTranscriptRowModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit SpeakerTranscriptRowModel(QObject* parent = nullptr);

    const SpeakerTranscriptTableConfiguration& configuration() const { return configuration_; }
    int warningOffset() const { return warningOffset_; }
    int turnRow(qsizetype turnIndex) const { return static_cast<int>(turnIndex) + warningOffset_; }
    // The turn of a row, or nothing for the other rows.
    std::optional<qsizetype> turnIndex(int row) const;
    TranscriptTableRow row(int row) const;

    // Spoken for the banner row.
    void setWarningText(const QString& text) { warningText_ = text; }

    // Replaces everything (a reset).
    void reset(SpeakerTranscriptTableConfiguration configuration);
    // Takes `configuration`, whose turns extend the current ones, inserting rows `first` to `last`.
    void append(SpeakerTranscriptTableConfiguration configuration, int first, int last);
    // Takes `configuration` with the same rows.
    void replace(SpeakerTranscriptTableConfiguration configuration);
    // Tells the view that these rows show something new; ascending, no repeats.
    void reload(const QList<int>& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void take(SpeakerTranscriptTableConfiguration configuration);

    SpeakerTranscriptTableConfiguration configuration_;
    int warningOffset_ = 1;
    int rowCount_ = 2;
    QString warningText_;
};

} // namespace corvel
