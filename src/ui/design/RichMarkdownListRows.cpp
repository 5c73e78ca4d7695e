/*
 * Brings the list of row widgets in step with a new list of rows by position, so widgets survive
 * an update that leaves their place in use. setRows drives it: surplus rows go from the end, kept
 * rows are updated in place, and further ones are built with a marker from makeMarker. rows_ has
 * the same order as the layout, and each entry holds the Row last shown there, which the next
 * update compares against. The link handler is stored as well as passed on, so it may be set
 * before or after the rows.
 */
#include "ui/design/RichMarkdownListRows.h"

#include "ui/design/CorvelTheme.h"
#include "ui/design/RichMarkdownInlineText.h"
#include "ui/design/ThemeColorBinding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace corvel {

namespace {

// The checkbox of a checklist row: a filled box with a tick in the accent colour when checked, an
// outlined box in the secondary colour when not. Read-only.
class ChecklistMark : public QWidget {
public:
    // The state is fixed for the widget's life; setRows puts a new mark in its place when a row is
    // ticked or unticked.
    ChecklistMark(bool checked, QWidget* parent)
        : QWidget(parent)
        , checked_(checked) {
        setFixedSize(14, 16);
        // The box is only painted, so its state reaches assistive tools through this name.
        setAccessibleName(checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610"));
    }
    bool isChecked() const { return checked_; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // 2 above the box, which is 13 square.
        const QRectF box(0.5, 2.5, 12, 12);
        if (checked_) {
            const QColor accent = CorvelTheme::color(CorvelTheme::Role::accent, palette());
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawRoundedRect(box, 2.5, 2.5);
            // With the box spanning 0.5 to 12.5 across and 2.5 to 14.5 down, the tick runs (3.5,
            // 8.5), (5.7, 11.3), (9.7, 5.7).
            QPainterPath tick;
            tick.moveTo(box.left() + 3, box.center().y());
            tick.lineTo(box.left() + 5.2, box.bottom() - 3.2);
            tick.lineTo(box.right() - 2.8, box.top() + 3.2);
            painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::accentForeground, palette()), 1.6,
                                Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
        } else {
            painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::text, palette(), 0.5), 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, 2.5, 2.5);
        }
    }

private:
    bool checked_;
};

} // namespace

RichMarkdownListRows::RichMarkdownListRows(RichMarkdownPresentationStyle style, QWidget* parent)
    : QWidget(parent)
    , style_(style)
    , layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(richMarkdownListRowSpacing(style));
}

void RichMarkdownListRows::setOpenURL(std::function<void(const QUrl&)> openURL) {
    openURL_ = std::move(openURL);
    // Rows already built take the new handler here; later ones get the stored copy in setRows. The
    // const view keeps the loop from detaching the list.
    for (const Built& built : std::as_const(rows_)) {
        built.text->setOpenURL(openURL_);
    }
}

int RichMarkdownListRows::rowCount() const {
    return static_cast<int>(rows_.size());
}

QWidget* RichMarkdownListRows::markerAt(int index) const {
    // An index outside the rows gives null, so callers must check. The marker is deleted when its
    // row's marker changes, so don't hold the pointer across setRows.
    return index >= 0 && index < rows_.size() ? rows_[index].marker : nullptr;
}

RichMarkdownInlineText* RichMarkdownListRows::textAt(int index) const {
    return index >= 0 && index < rows_.size() ? rows_[index].text : nullptr;
}

QWidget* RichMarkdownListRows::makeMarker(const Row& row, QWidget* parent) const {
    if (row.checkbox) {
        return new ChecklistMark(row.isChecked, parent);
    }
    auto* label = new QLabel(row.marker, parent);
    QFont font = richMarkdownBodyFont(style_);
    const bool bullet = row.marker == QStringLiteral("\u2022");
    if (bullet) {
        font.setWeight(QFont::DemiBold);
        label->setContentsMargins(0, 1, 0, 0);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        // Numbers end at one edge so their full stops line up.
        label->setMinimumWidth(20);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    label->setFont(font);
    // A marker is shown literally; the label's default would guess whether it is rich text.
    label->setTextFormat(Qt::PlainText);
    ThemeColorBinding::bind(label, {{QPalette::WindowText, ThemeColor(CorvelTheme::Role::text, 0.5)}});
    return label;
}

void RichMarkdownListRows::setRows(const QList<Row>& rows) {
    // Going from 5 rows to 3 deletes the fifth, then the fourth. The row widget owns its marker
    // and text, so both go with it.
    while (rows_.size() > rows.size()) {
        delete rows_.takeLast().rowWidget;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (i < rows_.size()) {
            Built& built = rows_[i];
            const bool sameMarker = built.row.marker == row.marker && built.row.checkbox == row.checkbox &&
                                    built.row.isChecked == row.isChecked;
            if (!sameMarker) {
                QWidget* marker = makeMarker(row, built.rowWidget);
                // The cast relies on each row widget being given a QHBoxLayout below.
                auto* rowLayout = static_cast<QHBoxLayout*>(built.rowWidget->layout());
                rowLayout->replaceWidget(built.marker, marker, Qt::FindDirectChildrenOnly);
                // Alignment belongs to the layout item, not the widget, so the new marker needs it
                // set again to stay at the top.
                rowLayout->setAlignment(marker, Qt::AlignTop);
                delete built.marker;
                built.marker = marker;
            }
            built.text->setText(row.text);
            built.row = row;
            continue;
        }
        auto* rowWidget = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(rowWidget);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        QWidget* marker = makeMarker(row, rowWidget);
        auto* text = new RichMarkdownInlineText(rowWidget);
        // Font, colour and handler come before the text, so its first build already has the right
        // look.
        text->setBaseFont(richMarkdownBodyFont(style_));
        text->setBaseColor(CorvelTheme::Role::textBody);
        text->setOpenURL(openURL_);
        text->setText(row.text);
        rowLayout->addWidget(marker, 0, Qt::AlignTop);
        // The stretch of 1 against the marker's 0 gives the text the remaining width.
        rowLayout->addWidget(text, 1);
        layout_->addWidget(rowWidget);
        rows_.append({row, rowWidget, marker, text});
    }
}

} // namespace corvel
