// Scheduler costs: the overhead of one empty task (a million of them, submitted three ways) and
// the speed-up of a parallel sum from one active worker to all of them.
//   build/bin/Scheduler_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "base/thread/ParallelFor.h"
#include "base/thread/Scheduler.h"
#include "base/thread/ThreadUtils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace Velmix;

constexpr int kTaskCount = 1000000;

Scheduler& scheduler() {
    static Scheduler instance(String(u"_VELMIX_Bench_Scheduler_WorkerThread"));
    return instance;
}

class EmptyTask final : public Task {
public:
    SharedPtr<Task> run() override { return SharedPtr<Task>(); }
};

class SpawningTask final : public Task {
public:
    SharedPtr<Task> run() override {
        Scheduler& own = *Scheduler::getWorkerThreadScheduler();
        for (int i = 0; i < kTaskCount; ++i) {
            own.submit(makeShared<EmptyTask>(), TASK_PRIORITY_DEFAULT);
        }
        waitForAllSubtasks();
        return SharedPtr<Task>();
    }
};

void reportPerTask(benchmark::State& state, double tasksPerIteration) {
    state.SetItemsProcessed(std::int64_t(double(state.iterations()) * tasksPerIteration));
    // Wall-clock time per task (printed in s, ms, us or ns).
    state.counters["per_task"] = benchmark::Counter(double(state.iterations()) * tasksPerIteration,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A million root tasks submitted by a thread that is no worker, then waited for one by one.
void BM_EmptyTasksFromOutside(benchmark::State& state) {
    std::vector<SharedPtr<Task>> tasks(kTaskCount);
    for (auto _ : state) {
        for (auto& task : tasks) {
            task = makeShared<EmptyTask>();
            scheduler().submit(task, TASK_PRIORITY_DEFAULT);
        }
        for (auto& task : tasks) {
            task->wait();
        }
    }
    tasks.clear();
    reportPerTask(state, kTaskCount);
}

// A million subtasks submitted from one worker's body (its own queue; the others steal).
void BM_EmptySubtasksFromAWorker(benchmark::State& state) {
    for (auto _ : state) {
        SharedPtr<Task> root = makeShared<SpawningTask>();
        scheduler().submit(root, TASK_PRIORITY_DEFAULT);
        root->wait();
    }
    reportPerTask(state, kTaskCount);
}

// parallelFor with grain 1 over a million indices: about two million tasks, split recursively.
void BM_ParallelForGrain1(benchmark::State& state) {
    for (auto _ : state) {
        parallelFor(0, kTaskCount, 1, TASK_PRIORITY_DEFAULT, scheduler(), Optional<int>(),
                    [](int i) { benchmark::DoNotOptimize(i); });
    }
    reportPerTask(state, 2.0 * kTaskCount);
}

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 31;
    x *= 0x7fb5d329728ea185ull;
    x ^= x >> 27;
    x *= 0x81dadef4bc2dd44dull;
    return x ^ (x >> 33);
}

// Sum of a compute-bound function over 2^27 indices, on 1 .. all workers.
void BM_ParallelSum(benchmark::State& state) {
    constexpr std::uint64_t count = std::uint64_t(1) << 27;
    Scheduler& pool = scheduler();
    pool.setParallelWorkerThreadsCount(int(state.range(0)));
    const int workers = pool.maxParallelWorkerThreadsCount();
    std::vector<std::uint64_t> partial(std::size_t(workers) * 8);
    std::uint64_t expected = 0;
    for (auto _ : state) {
        std::fill(partial.begin(), partial.end(), 0);
        parallelFor(std::uint64_t(0), count, 1 << 14, TASK_PRIORITY_DEFAULT, pool, Optional<int>(),
                    [&](std::uint64_t i) { partial[std::size_t(*Scheduler::getWorkerThreadIndex()) * 8] += mix(i); });
        std::uint64_t sum = 0;
        for (int w = 0; w < workers; ++w) {
            sum += partial[std::size_t(w) * 8];
        }
        if (expected == 0) {
            expected = sum;
        } else if (sum != expected) {
            state.SkipWithError("parallel sums differ between runs");
            break;
        }
        benchmark::DoNotOptimize(sum);
    }
    pool.resetParallelWorkerThreadsCount();
    state.counters["workers"] = double(state.range(0));
}

// With --benchmark_repetitions, "min" is the run least disturbed by other work on the machine.
double minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

BENCHMARK(BM_EmptyTasksFromOutside)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", minimum);
BENCHMARK(BM_EmptySubtasksFromAWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", minimum);
BENCHMARK(BM_ParallelForGrain1)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", minimum);
BENCHMARK(BM_ParallelSum)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", minimum)
    ->Apply([](benchmark::internal::Benchmark* benchmark) {
        const int all = Velmix::Utils::getLogicalProcessorCount();
        for (int workers = 1; workers < all; workers *= 2) {
            benchmark->Arg(workers);
        }
        benchmark->Arg(all);
    });

} // namespace
