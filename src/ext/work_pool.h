// The process-wide pool of worker threads that the sync job hands its
// analysis tasks to (one oneTBB arena shared by every job of the process).
#pragma once

#include <functional>

namespace brindle::ext {

// Runs task on a worker of the pool and returns at once.
void submitToPool(std::function<void()> task);

// Blocks until every task submitted so far has returned.
void waitForPool();

}  // namespace brindle::ext
