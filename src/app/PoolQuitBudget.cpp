/*
 * Bounds the last wait for a thread pool, turning a timeout into a log line and an immediate exit.
 */
#include "app/PoolQuitBudget.h"

#include "foundation/AppLogger.h"

#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

namespace corvel::PoolQuitBudget {

void waitOrLeave(QThreadPool& pool, int budgetMs, int status) {
    if (pool.waitForDone(budgetMs)) {
        return;
    }
    AppLogger::lifecycle().error(LogLine(u"app.pool_stuck")
                                     .field(u"active", pool.activeThreadCount())
                                     .field(u"budget_ms", budgetMs)
                                     .explain(u"leaving without waiting for it"));
    // _Exit need not flush stdio, so buffered output could be lost without this.
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace corvel::PoolQuitBudget
