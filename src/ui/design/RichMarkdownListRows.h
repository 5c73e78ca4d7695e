#pragma once

#include "ui/design/RichMarkdownPresentationStyle.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace corvel {

class RichMarkdownInlineText;

// The frame the three answer lists share: rows of a marker and an inline text, tops aligned, 8 apart,
// rows 8 (summary) or 6 (answers) apart. Rows are kept by position: an update touches only the rows
// whose marker or text changed, and adds or removes rows at the end. Main thread.
class RichMarkdownListRows : public QWidget {
    Q_OBJECT

public:
    struct Row {
        QString marker; // bullet or number text; empty for a checkbox
        bool checkbox = false;
        bool isChecked = false;
        QString text;
    };

    RichMarkdownListRows(RichMarkdownPresentationStyle style, QWidget* parent = nullptr);

    void setOpenURL(std::function<void(const QUrl&)> openURL);
    int rowCount() const;
    // The marker widget and the text of row `index`.
    QWidget* markerAt(int index) const;
    RichMarkdownInlineText* textAt(int index) const;

protected:
    void setRows(const QList<Row>& rows);

private:
    struct Built {
        Row row;
        QWidget* rowWidget;
        QWidget* marker;
        RichMarkdownInlineText* text;
    };

    QWidget* makeMarker(const Row& row, QWidget* parent) const;

    RichMarkdownPresentationStyle style_;
    std::function<void(const QUrl&)> openURL_;
    QVBoxLayout* layout_;
    QList<Built> rows_;
};

} // namespace corvel
