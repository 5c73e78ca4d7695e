#pragma once

#include <QScrollArea>

namespace corvel {

// The assistant history's scroll area: its vertical bar floats over the answers like every overlay
// bar, yet Qt is told the bar takes a strip beside the viewport and the viewport is widened under it
// again. An overlapping bar makes Qt search every descendant of the area for header views each time
// it places its bars, which happens on every change of the history's height (each streamed delta);
// with hundreds of rows that search alone cost several milliseconds. Main thread.
class AssistantHistoryScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit AssistantHistoryScrollArea(QWidget* parent = nullptr);

private:
    void followBar();
};

} // namespace corvel
