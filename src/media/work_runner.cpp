#include "work_runner.h"

#include <tbb/task_arena.h>

#include <exception>

#include "log.h"

namespace brindle::media {
namespace {

// A task's failure must not take its worker down, nor leave the runner
// counting a task that will never end.
void runGuarded(const std::function<void()>& task) {
    if (!task) return;
    try {
        task();
    } catch (const std::exception& failure) {
        log::linef("a background task failed: %s", failure.what());
    } catch (...) {
        log::line("a background task failed");
    }
}

}  // namespace

struct WorkRunner::Pool {
    // Enqueued work always gets a worker, even on a single core. No slot is
    // kept for a calling thread: callers never join, they only enqueue, so
    // every slot is open to the pool's workers.
    tbb::task_arena arena{tbb::task_arena::automatic, 0};
};

WorkRunner::WorkRunner(int exportLanes) : exportLanes_(exportLanes > 0 ? exportLanes : 1), pool_(new Pool) {}

WorkRunner::~WorkRunner() { wait(); }

void WorkRunner::started() {
    std::lock_guard lock(mutex_);
    outstanding_.fetch_add(1);
}

void WorkRunner::ended() {
    std::lock_guard lock(mutex_);
    if (outstanding_.fetch_sub(1) == 1) idle_.notify_all();
}

void WorkRunner::run(std::function<void()> task) {
    started();
    // The arena calls its tasks as constant functions; what the task holds is
    // let go of before it counts as ended, so nothing of it outlives wait().
    auto held = std::make_shared<std::function<void()>>(std::move(task));
    try {
        pool_->arena.enqueue([this, held] {
            runGuarded(*held);
            *held = nullptr;
            ended();
        });
    } catch (...) {
        ended();
        throw;
    }
}

void WorkRunner::runExport(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    outstanding_.fetch_add(1);
    exportQueue_.push_back(std::move(task));
    if (lanesRunning_ >= exportLanes_) return;  // a running lane takes it in turn
    try {
        lanes_.emplace_back([this] { exportLane(); });
        ++lanesRunning_;
        return;
    } catch (const std::exception&) {
        if (lanesRunning_ > 0) return;
    }
    // No thread could be started and none runs: the task runs here.
    std::function<void()> here = std::move(exportQueue_.back());
    exportQueue_.pop_back();
    lock.unlock();
    runGuarded(here);
    here = nullptr;
    ended();
}

void WorkRunner::exportLane() {
    std::unique_lock lock(mutex_);
    while (!exportQueue_.empty()) {
        std::function<void()> task = std::move(exportQueue_.front());
        exportQueue_.pop_front();
        const int running = ++exportsRunning_;
        if (running > mostExportsAtOnce_.load()) mostExportsAtOnce_.store(running);
        lock.unlock();
        runGuarded(task);
        task = nullptr;
        lock.lock();
        --exportsRunning_;
        if (outstanding_.fetch_sub(1) == 1) idle_.notify_all();
    }
    --lanesRunning_;
}

void WorkRunner::joinLanes() {
    std::vector<std::thread> lanes;
    {
        std::lock_guard lock(mutex_);
        lanes.swap(lanes_);
    }
    for (std::thread& lane : lanes)
        if (lane.joinable()) lane.join();
}

void WorkRunner::wait() {
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return outstanding_.load() == 0; });
    }
    joinLanes();
}

bool WorkRunner::waitFor(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        if (!idle_.wait_for(lock, timeout, [this] { return outstanding_.load() == 0; })) return false;
    }
    joinLanes();
    return true;
}

}  // namespace brindle::media
