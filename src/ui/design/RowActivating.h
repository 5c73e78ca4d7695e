#pragma once

namespace corvel {

// A list whose rows open something: what a click or Return on a row does, offered to assistive tools as
// the row's default action.
class RowActivating {
public:
    virtual ~RowActivating() = default;
    virtual void activateRow(int row) = 0;

protected:
    RowActivating() = default;
    RowActivating(const RowActivating&) = default;
    RowActivating& operator=(const RowActivating&) = default;
};

} // namespace corvel
