#pragma once

#include "ui/design/CorvelTheme.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace corvel {

class CorvelSymbolView;

// A one-off message row: a symbol before wrapping text, both in one colour role, never cut off
// vertically. No background, no actions. The panel shows its error notice and its skill error line
// with it. Main thread.
class AssistantInlineNotice : public QWidget {
    Q_OBJECT

public:
    AssistantInlineNotice(const QString& systemImage, CorvelTheme::Role role, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QLabel* label() const { return label_; }
    CorvelSymbolView* symbol() const { return symbol_; }

private:
    CorvelSymbolView* symbol_;
    QLabel* label_;
};

} // namespace corvel
