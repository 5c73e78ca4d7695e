#pragma once

class QThreadPool;

namespace corvel::PoolQuitBudget {

// Waits up to `budgetMs` for the pool's jobs at the end of the process. A job still running then is
// stuck (a read that never returns, for one) and would hold the exit for good, since the application
// object waits for the shared pool without limit: the process then logs it and ends at once with
// `status`, skipping the destructors that would wait. Returns when every job ended in time.
void waitOrLeave(QThreadPool& pool, int budgetMs, int status);

} // namespace corvel::PoolQuitBudget
