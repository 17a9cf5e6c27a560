#pragma once

// Per-call figures of one hot path: nanoseconds and heap allocations per
// call. Every program of this folder links alloc_count.cpp, which replaces
// the global operator new and the C allocator so that each allocation is
// counted: "new" counts operator new calls, "malloc" every heap allocation
// (operator new's included).

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <string_view>

namespace pirsel::bench {

// Allocations made by operator new in this process so far.
std::uint64_t allocations();
// Heap allocations of any kind (malloc, calloc, realloc) so far.
std::uint64_t c_allocations();

// Keeps the optimiser from dropping a result nobody reads.
template <typename T>
inline void keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

// Runs `call` in batches after a warm-up and prints the median batch's time
// per call and the allocations per call. A batch lasts about `batch_time`.
template <typename Call>
void measure(std::string_view name, Call&& call,
             std::chrono::milliseconds batch_time = std::chrono::milliseconds(100)) {
  using Clock = std::chrono::steady_clock;
  // Warm-up, and the number of calls that fill one batch.
  std::uint64_t calls = 0;
  const auto warm_start = Clock::now();
  while (Clock::now() - warm_start < batch_time) {
    call();
    ++calls;
  }
  calls = std::max<std::uint64_t>(calls, 1);
  constexpr std::size_t batches = 7;
  std::array<double, batches> nanoseconds{};
  std::uint64_t allocated = 0;
  std::uint64_t c_allocated = 0;
  for (auto& figure : nanoseconds) {
    const std::uint64_t before = allocations();
    const std::uint64_t c_before = c_allocations();
    const auto start = Clock::now();
    for (std::uint64_t i = 0; i < calls; ++i) call();
    const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    allocated += allocations() - before;
    c_allocated += c_allocations() - c_before;
    figure = elapsed / static_cast<double>(calls);
  }
  std::sort(nanoseconds.begin(), nanoseconds.end());
  const auto per_call = [&](std::uint64_t total) {
    return static_cast<double>(total) / static_cast<double>(calls * batches);
  };
  std::printf("%-56.*s %10.0f ns/call %7.2f new %7.2f malloc\n", static_cast<int>(name.size()),
              name.data(), nanoseconds[batches / 2], per_call(allocated), per_call(c_allocated));
  std::fflush(stdout);
}

}  // namespace pirsel::bench
