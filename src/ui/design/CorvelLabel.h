#pragma once

#include "ui/design/CorvelTextRole.h"
#include "ui/design/ThemeColor.h"

#include <QSizePolicy>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace corvel {

// How a label of corvelLabel() lays out and colours its text.
struct CorvelLabelOptions {
    // Wraps at word boundaries onto as many lines as its width needs; its height then follows its width,
    // so a layout never cuts a line off, and the heights it is asked for are remembered per width.
    bool wrap = false;
    QSizePolicy::Policy horizontal = QSizePolicy::Preferred;
    QSizePolicy::Policy vertical = QSizePolicy::Preferred;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // The colour it follows as the look changes; unset, the text role's own colour.
    std::optional<ThemeColor> color = std::nullopt;
    // Takes its colour from the parent's palette instead, for a label inside a view that colours it.
    bool inheritColor = false;
};

// The one way views make a label: plain text (names, notices and messages are data, never markup) in
// `role`'s font, laid out and coloured as `options` say, owned by `parent`. The size policy is set
// before the wrapping, so a wrapping label always keeps its height-for-width.
QLabel* corvelLabel(const QString& text, CorvelTextRole role, QWidget* parent,
                    const CorvelLabelOptions& options = {});

} // namespace corvel
