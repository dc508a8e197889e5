/*
 * Spreads work over threads in two ways, both carrying an exception back to the calling thread.
 * Shared-out items are claimed from one atomic counter, and the caller works alongside the threads
 * it starts. Rows circulate in a fixed set of blocks: the producer takes one from free_, fills it
 * and queues it on full_, and the consumer returns it. One mutex guards both queues and the flags,
 * and finish() must come before destruction or waiting rows are dropped.
 */
#include "workers.h"

#include <algorithm>
#include <atomic>

unsigned worker_count() {
    // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 1.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

void share_out(std::size_t count, unsigned workers,
               const std::function<void(std::size_t item, unsigned worker)> &work) {
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::exception_ptr failure;
    const auto run = [&](unsigned worker) {
        try {
            for (std::size_t item; (item = next++) < count;) {
                work(item, worker);
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            failure = std::current_exception();
            // Ends the other loops once their current items are done.
            next = count;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned worker = 1; worker < workers; ++worker) {
        threads.emplace_back(run, worker);
    }
    // The caller is worker 0, so with workers at 1 no thread is started.
    run(0);
    for (std::thread &thread : threads) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

namespace {
// Enough rows a block that handing one on costs little beside its work; few
// blocks, so that they take little memory. Rows so wide that the blocks
// would take more are consumed one at a time on the thread that gives them.
constexpr std::size_t BLOCK_BYTES = std::size_t{1} << 18;
constexpr std::size_t BLOCKS = 4;
// At this width a block holds one row, so four blocks take 16 MiB.
constexpr std::size_t WIDEST_HANDED_ROW = std::size_t{4} << 20;
} // namespace

RowPipeline::RowPipeline(std::size_t row_bytes,
                         std::function<void(const std::uint8_t *, std::size_t)> consume)
    : row_bytes_(row_bytes), rows_a_block_(std::max<std::size_t>(1, BLOCK_BYTES / row_bytes)),
      consume_(std::move(consume)), threaded_(row_bytes <= WIDEST_HANDED_ROW),
      blocks_(threaded_ ? BLOCKS : 1) {
    for (Block &block : blocks_) {
        block.bytes.resize(rows_a_block_ * row_bytes_);
        free_.push_back(&block);
    }
    if (threaded_) {
        consumer_ = std::thread([this] { run(); });
    }
}

RowPipeline::~RowPipeline() {
    if (!threaded_) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    consumer_.join();
}

void RowPipeline::rethrow_failure() {
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

std::uint8_t *RowPipeline::next_row() {
    // A full block waits for the next call, because the caller writes its last row only after
    // getting the pointer.
    if (filling_ != nullptr && filling_->rows == rows_a_block_) {
        hand_on();
    }
    if (filling_ == nullptr) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty() || failure_; });
        rethrow_failure();
        filling_ = free_.front();
        free_.pop_front();
        filling_->rows = 0;
    }
    return filling_->bytes.data() + row_bytes_ * filling_->rows++;
}

void RowPipeline::hand_on() {
    if (!threaded_) {
        consume_(filling_->bytes.data(), filling_->rows);
        free_.push_back(filling_);
        filling_ = nullptr;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        full_.push_back(filling_);
    }
    filling_ = nullptr;
    changed_.notify_all();
}

void RowPipeline::finish() {
    if (filling_ != nullptr) {
        hand_on();
    }
    if (!threaded_) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty full_ is not enough: the consumer takes a block off it before consuming it, and
    // busy_ covers that time.
    changed_.wait(lock, [this] { return (full_.empty() && !busy_) || failure_; });
    rethrow_failure();
}

void RowPipeline::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !full_.empty() || stop_; });
        if (stop_ || failure_) {
            return;
        }
        Block *block = full_.front();
        full_.pop_front();
        busy_ = true;
        // Consuming unlocked lets the producer go on filling and queueing other blocks.
        lock.unlock();
        try {
            consume_(block->bytes.data(), block->rows);
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            busy_ = false;
            changed_.notify_all();
            return;
        }
        lock.lock();
        busy_ = false;
        free_.push_back(block);
        changed_.notify_all();
    }
}
