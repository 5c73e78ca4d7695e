#include "ui/design/CorvelLabel.h"

#include "ui/design/RememberedHeightLabel.h"
#include "ui/design/ThemeColorBinding.h"

#include <QLabel>

namespace corvel {

QLabel* corvelLabel(const QString& text, CorvelTextRole role, QWidget* parent,
                    const CorvelLabelOptions& options) {
    // A wrapping label is asked its height at many widths on every relayout; the remembering label
    // shapes its text once per width.
    QLabel* label = options.wrap ? new RememberedHeightLabel(parent) : new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textRoleFont(role));
    QSizePolicy policy(options.horizontal, options.vertical);
    policy.setHeightForWidth(options.wrap);
    label->setSizePolicy(policy);
    label->setWordWrap(options.wrap);
    label->setAlignment(options.alignment);
    if (!options.inheritColor) {
        const ThemeColor color = options.color.value_or(ThemeColor(textRoleColor(role)));
        ThemeColorBinding::bind(label, {{QPalette::WindowText, color}, {QPalette::Text, color}});
    }
    label->setText(text);
    return label;
}

} // namespace corvel
