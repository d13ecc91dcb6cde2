#include "work_pool.h"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace brindle::ext {
namespace {

struct Pool {
    // The submitting thread never joins, so no slot is kept for it.
    tbb::task_arena arena{tbb::task_arena::automatic, 0};
    tbb::task_group group;
};

Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

void submitToPool(std::function<void()> task) {
    Pool& p = pool();
    p.arena.execute([&] { p.group.run(std::move(task)); });
}

void waitForPool() {
    Pool& p = pool();
    p.arena.execute([&] { p.group.wait(); });
}

}  // namespace brindle::ext
