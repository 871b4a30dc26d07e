// Every amount of up to three decimals below 10^6 and of up to four decimals below 10^4, both
// signs, rounding and truncation: the exact integer path against the 80-bit path, bit for bit
// (about 4.4 * 10^9 checks). Prints a progress line on stderr and the outcome on stdout; exits 1
// on any disagreement. scripts/bench-arithmetic.sh runs it.
//   exhaustive_two_decimals [--threads N] [--stride N]
// --stride N checks every Nth amount only (a slice, e.g. under Wine).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "TwoDecimalsAgreement.h"

namespace {

using conferez::agreement::Tally;

// One family of amounts to check: every whole count below limit, read with the given number of
// decimals. Counts 0 to 999999999 with 3 decimals are the amounts from 0.000 to 999999.999.
struct Set {
    int decimals;
    std::uint64_t limit;  // counts 0 .. limit - 1
};
constexpr Set kSets[] = {{3, 1000000000}, {4, 100000000}};
// Counts handed to a worker at a time. The two sets make 954 and 96 blocks, 1050 in all, the last
// of each set being partly filled.
constexpr std::uint64_t kBlock = 1 << 20;

// Scans for the first occurrence of name and parses the word after it as decimal. A name in last
// place has no value, so the fallback applies; text without leading digits gives 0, which main
// raises to 1.
std::uint64_t argument(int argc, char** argv, const char* name, std::uint64_t fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::strtoull(argv[i + 1], nullptr, 10);
        }
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    // hardware_concurrency may return 0 when the count is unknown, hence the inner max.
    const std::uint64_t threads = std::max<std::uint64_t>(
        1, argument(argc, argv, "--threads", std::max(1u, std::thread::hardware_concurrency())));
    const std::uint64_t stride = std::max<std::uint64_t>(1, argument(argc, argv, "--stride", 1));

    // Blocks of counts of both sets, handed out in order.
    std::vector<std::uint64_t> firstBlock;
    std::uint64_t blocks = 0;
    for (const Set& set : kSets) {
        // Block numbers run on across the sets, so firstBlock becomes {0, 954} and block 954 is
        // the first of the four-decimal set.
        firstBlock.push_back(blocks);
        blocks += (set.limit + kBlock - 1) / kBlock;
    }
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> disagreements{0};
    std::mutex mutex;
    std::condition_variable finished;
    // Guarded by mutex until the workers are joined.
    Tally total;

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (std::uint64_t t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            Tally tally;
            // The atomic increment gives each block to exactly one worker; a number at or past
            // blocks ends the loop.
            for (std::uint64_t b = next++; b < blocks; b = next++) {
                std::size_t s = 0;
                while (s + 1 < std::size(kSets) && b >= firstBlock[s + 1]) {
                    ++s;
                }
                const std::uint64_t from = (b - firstBlock[s]) * kBlock;
                const std::uint64_t to = std::min(from + kBlock, kSets[s].limit);
                // Rounds up to a multiple of stride, so the slice doesn't depend on where blocks
                // begin: with stride 7, block 1 starts at 1048579 instead of 1048576.
                const std::uint64_t first = (from + stride - 1) / stride * stride;
                // The tally runs on over all of this worker's blocks, so only the block's increase
                // goes to the shared counter, which feeds the progress line.
                const std::uint64_t before = tally.disagreements;
                conferez::agreement::checkAmounts(kSets[s].decimals, first, to, stride, tally);
                disagreements += tally.disagreements - before;
                ++done;
            }
            std::lock_guard lock(mutex);
            total.add(tally);
            finished.notify_all();
        });
    }
    {
        std::unique_lock lock(mutex);
        while (done < blocks) {
            // Waiting releases the mutex so that workers can merge their tallies. They notify only
            // when they run out of blocks; until then the two-second timeout drives the progress
            // line.
            finished.wait_for(lock, std::chrono::seconds(2));
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::fprintf(stderr, "\r%5.1f%%  %llu of %llu blocks, %llu disagreements, %.0f s",
                         100.0 * static_cast<double>(done) / static_cast<double>(blocks),
                         static_cast<unsigned long long>(done.load()),
                         static_cast<unsigned long long>(blocks),
                         static_cast<unsigned long long>(disagreements.load()), seconds);
        }
    }
    // done can reach blocks before the last tallies are merged, so total is complete only after
    // these joins.
    for (auto& w : workers) {
        w.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "\n");

    std::printf(
        "amounts of up to 3 decimals below 10^6 and of up to 4 below 10^4, every %llu, "
        "both signs, rounding and truncation\n",
        static_cast<unsigned long long>(stride));
    std::printf(
        "checks: %llu; by the integer path: %llu (%.4f%%); disagreements: %llu; "
        "%.0f s on %llu threads\n",
        static_cast<unsigned long long>(total.checked),
        static_cast<unsigned long long>(total.exactPath),
        total.checked
            ? 100.0 * static_cast<double>(total.exactPath) / static_cast<double>(total.checked)
            : 0.0,
        static_cast<unsigned long long>(total.disagreements), seconds,
        static_cast<unsigned long long>(threads));
    for (int i = 0; i < total.kept; ++i) {
        const auto& d = total.first[i];
        // 17 significant digits tell any two different doubles apart, even when they differ in the
        // last bit.
        std::printf("  %s %.17g: integer path %.17g, 80-bit path %.17g\n",
                    d.rounding ? "rounding" : "truncation", d.value, d.exact, d.extended);
    }
    return total.disagreements == 0 ? 0 : 1;
}
