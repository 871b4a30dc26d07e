// ns per call of the two-decimal operations, the currency text and the mixed sum, next to the
// same operations by the 80-bit path alone and two baselines on the same doubles: naive rounding
// in doubles and formatting with "%.15g".
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "arithmetic/Currency.h"
#include "arithmetic/DecimalText.h"
#include "arithmetic/TwoDecimals.h"
#include "arithmetic/Variant.h"

namespace {

using namespace conferez;

// Item amounts as a sales database holds them, two to four decimals: below 10^7, 10^6 and 10^5.
const std::vector<double>& amounts() {
    static const std::vector<double> values = [] {
        std::mt19937_64 random(42);
        std::vector<double> v(4096);
        const double scales[] = {100.0, 1000.0, 10000.0};
        for (auto& x : v) {
            x = static_cast<double>(random() % 1000000000) / scales[random() % 3];
        }
        return v;
    }();
    return values;
}

template <typename Op>
void overAmounts(benchmark::State& state, Op op) {
    const auto& v = amounts();
    std::size_t i = 0;
    for (auto _ : state) {
        op(v[i]);
        i = (i + 1) & (v.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void Arredondamento(benchmark::State& state) {
    overAmounts(state,
                [](double x) { benchmark::DoNotOptimize(conferez::Arredondamento(-2, x).dbl()); });
}

void Truncamento(benchmark::State& state) {
    overAmounts(state,
                [](double x) { benchmark::DoNotOptimize(conferez::Truncamento(-2, x).dbl()); });
}

// The same operations by the 80-bit path alone, as they ran before the exact integer path.
void Arredondamento80Bit(benchmark::State& state) {
    overAmounts(state, [](double x) { benchmark::DoNotOptimize(roundThroughExtended(x, -2)); });
}

void Truncamento80Bit(benchmark::State& state) {
    overAmounts(state, [](double x) { benchmark::DoNotOptimize(truncateThroughText(x, -2)); });
}

void BaselineNaiveRounding(benchmark::State& state) {
    overAmounts(state, [](double x) { benchmark::DoNotOptimize(std::nearbyint(x * 100) / 100); });
}

void BaselineSnprintf15g(benchmark::State& state) {
    char buf[32];
    overAmounts(state, [&](double x) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.15g", x));
        benchmark::ClobberMemory();
    });
}

void DecimalTextOfDouble(benchmark::State& state) {
    char buf[kDecimalTextCapacity];
    overAmounts(state, [&](double x) {
        benchmark::DoNotOptimize(writeDecimalText(x, buf));
        benchmark::ClobberMemory();
    });
}

void CurrencyTextIntoBuffer(benchmark::State& state) {
    char buf[32];
    overAmounts(state, [&](double x) {
        benchmark::DoNotOptimize(writeCurrencyText(static_cast<std::int64_t>(x * 10000), buf));
        benchmark::ClobberMemory();
    });
}

void CurrencyTextString(benchmark::State& state) {
    overAmounts(state, [](double x) {
        benchmark::DoNotOptimize(Currency::fromCount(static_cast<std::int64_t>(x * 10000)).text());
    });
}

void MixedSum(benchmark::State& state) {
    const Variant total(Currency::fromCount(123456789));
    overAmounts(state,
                [&](double x) { benchmark::DoNotOptimize(mixedSum(total, Variant(x)).kind()); });
}

BENCHMARK(Arredondamento);
BENCHMARK(Arredondamento80Bit);
BENCHMARK(BaselineNaiveRounding);
BENCHMARK(Truncamento);
BENCHMARK(Truncamento80Bit);
BENCHMARK(BaselineSnprintf15g);
BENCHMARK(DecimalTextOfDouble);
BENCHMARK(CurrencyTextIntoBuffer);
BENCHMARK(CurrencyTextString);
BENCHMARK(MixedSum);

}  // namespace

BENCHMARK_MAIN();
