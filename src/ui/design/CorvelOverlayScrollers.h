#pragma once

#include <QProxyStyle>

class QAbstractScrollArea;

namespace corvel {

// The vertical scroll bar's style: Fusion answering that scroll bars are transient, so Qt lays the bar
// over the viewport (the content keeps its width) and Fusion draws a knob without a track that fades
// out after scrolling, whatever the desktop's scroll-bar setting. Main thread.
class CorvelOverlayScrollStyle : public QProxyStyle {
    Q_OBJECT

public:
    CorvelOverlayScrollStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

// Gives `area`'s vertical scroll bar the overlay style; calling it again keeps the style it installed.
void corvelUseOverlayScrollers(QAbstractScrollArea* area);

} // namespace corvel
