// The few threads pixpng uses: rows handed from the decoder to a writer, and
// a count shared among threads. Failures in a thread come out where the work
// is waited for, as they were thrown.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads for work shared out: a few, since the memory of each is that
// of its own working set.
unsigned worker_count();

// Calls work(item, worker) for every item from 0 to count - 1 on up to
// workers threads (worker numbers them from 0), each item once, the next
// free thread taking the next item.
void share_out(std::size_t count, unsigned workers,
               const std::function<void(std::size_t item, unsigned worker)> &work);

// Blocks of rows filled by one thread and consumed in order by another, so
// that the decoding of the next rows runs while the last ones are written.
class RowPipeline {
  public:
    // consume(rows, count) is called on the other thread for every block.
    RowPipeline(std::size_t row_bytes,
                std::function<void(const std::uint8_t *, std::size_t)> consume);
    ~RowPipeline(); // stops the consumer after the block it is at
    RowPipeline(const RowPipeline &) = delete;
    RowPipeline &operator=(const RowPipeline &) = delete;

    // The place of the next row; it is handed on when its block is full.
    std::uint8_t *next_row();
    // Hands on the rows given so far and waits until all are consumed.
    void finish();

  private:
    struct Block {
        std::vector<std::uint8_t> bytes;
        std::size_t rows = 0;
    };
    void hand_on();
    void run();
    void rethrow_failure();

    std::size_t row_bytes_;
    std::size_t rows_a_block_;
    std::function<void(const std::uint8_t *, std::size_t)> consume_;
    bool threaded_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Block> blocks_; // after threaded_, which sizes it
    std::deque<Block *> free_;
    std::deque<Block *> full_;
    Block *filling_ = nullptr;
    bool stop_ = false;
    bool busy_ = false;
    std::exception_ptr failure_;
    std::thread consumer_;
};
