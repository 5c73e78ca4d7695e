/*
 * Lays one transcript configuration out as a flat run of rows: an optional banner, the turns, an
 * optional error line and a closing spacer. Whichever way a configuration arrives, take() stores
 * it and derives the offset and row count that the lookups share. The lookups convert a row to a
 * turn by subtracting the banner offset, and treat what lies past the turns as error line or
 * spacer.
 */
#include "ui/detail/SpeakerTranscriptRowModel.h"

#include "notes/MeetingNoteDetail.h"
#include "ui/detail/SpeakerTurnCard.h"

namespace corvel {

SpeakerTranscriptRowModel::SpeakerTranscriptRowModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void SpeakerTranscriptRowModel::take(SpeakerTranscriptTableConfiguration configuration) {
    configuration_ = std::move(configuration);
    warningOffset_ = configuration_.warningOffset();
    // The final 1 is the closing spacer. Three turns with a banner and an error line give 3 + 1 +
    // 1 + 1 = 6 rows.
    rowCount_ = static_cast<int>(configuration_.speakerTurns.size()) + warningOffset_ +
                (configuration_.hasErrorRow() ? 1 : 0) + 1;
}

void SpeakerTranscriptRowModel::reset(SpeakerTranscriptTableConfiguration configuration) {
    beginResetModel();
    take(std::move(configuration));
    endResetModel();
}

void SpeakerTranscriptRowModel::append(SpeakerTranscriptTableConfiguration configuration, int first,
                                       int last) {
    beginInsertRows({}, first, last);
    // The row count has to change between the begin and end calls, so `first` to `last` must match
    // exactly the growth that take() brings.
    take(std::move(configuration));
    endInsertRows();
}

// Emits no signal, so the caller follows it with reload() for the rows that differ.
void SpeakerTranscriptRowModel::replace(SpeakerTranscriptTableConfiguration configuration) {
    take(std::move(configuration));
}

void SpeakerTranscriptRowModel::reload(const QList<int>& rows) {
    // One signal per run of neighbouring rows.
    for (qsizetype start = 0; start < rows.size();) {
        qsizetype end = start;
        // Rows 2, 3, 4 and 7 give two signals, one for 2 to 4 and one for 7 alone.
        while (end + 1 < rows.size() && rows[end + 1] == rows[end] + 1) {
            ++end;
        }
        Q_EMIT dataChanged(index(rows[start], 0), index(rows[end], 0));
        start = end + 1;
    }
}

std::optional<qsizetype> SpeakerTranscriptRowModel::turnIndex(int row) const {
    // With a banner the offset is 1, so row 3 is turn 2. Row 0 is then the banner and yields
    // nothing.
    const qsizetype turn = row - warningOffset_;
    if (row < warningOffset_ || turn >= configuration_.speakerTurns.size()) {
        return std::nullopt;
    }
    return turn;
}

TranscriptTableRow SpeakerTranscriptRowModel::row(int row) const {
    TranscriptTableRow content;
    content.isFirst = row == 0;
    if (row < warningOffset_) {
        content.kind = TranscriptTableRow::Kind::timestampWarning;
        return content;
    }
    const std::optional<qsizetype> turn = turnIndex(row);
    if (!turn) {
        // The error line directly follows the last turn: with five turns and a banner it is row 6,
        // since 6 - 1 equals 5.
        if (configuration_.hasErrorRow() && row - warningOffset_ == configuration_.speakerTurns.size()) {
            content.kind = TranscriptTableRow::Kind::error;
            content.errorText = *configuration_.errorNote;
        } else {
            content.kind = TranscriptTableRow::Kind::bottom;
            content.bottomHeight = configuration_.bottomHeight();
        }
        return content;
    }
    content.kind = TranscriptTableRow::Kind::turn;
    content.turn = configuration_.speakerTurns.at(*turn);
    content.turnIndex = *turn;
    content.isActive = configuration_.activeTurnIndex == *turn;
    content.speakerIndex = configuration_.speakerIndices.value(content.turn.speaker, 0);
    // Matches are filed under the turn's position, so turn 4 looks up "text-4". A turn without
    // matches gets an empty value.
    content.matches = configuration_.searchResult.matchesBySegmentID.value(QStringLiteral("text-") +
                                                                           QString::number(*turn));
    if (configuration_.selectedSearchMatch) {
        content.selectedMatchID = configuration_.selectedSearchMatch->id();
    }
    content.canSeek = static_cast<bool>(configuration_.onSeekToTime);
    return content;
}

int SpeakerTranscriptRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rowCount_;
}

int SpeakerTranscriptRowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant SpeakerTranscriptRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::AccessibleTextRole && role != Qt::DisplayRole)) {
        return {};
    }
    const int at = index.row();
    if (at < warningOffset_) {
        return warningText_;
    }
    if (const std::optional<qsizetype> turn = turnIndex(at)) {
        const SpeakerTurn& shown = configuration_.speakerTurns.at(*turn);
        QStringList parts{shown.speaker};
        if (const std::optional<double> time = SpeakerTurnCard::displayTime(shown)) {
            parts.append(MeetingNoteDetail::formatTime(*time));
        }
        parts.append(shown.text);
        return parts.join(QStringLiteral(", "));
    }
    if (configuration_.hasErrorRow() && at - warningOffset_ == configuration_.speakerTurns.size()) {
        return *configuration_.errorNote;
    }
    return QString();
}

Qt::ItemFlags SpeakerTranscriptRowModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace corvel
