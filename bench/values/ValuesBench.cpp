// ValuesBench.cpp - what sharing one content buys, and what print costs over a plain loop

#include <orv/PolymorphicValue.h>
#include <orv/PropertyList.h>

#include <benchmark/benchmark.h>

#include <any>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

// Swallows everything written to it, so that the timings are those of the formatting alone.
class DiscardingBuffer : public std::streambuf {
protected:
    // With no put area set, single characters arrive here; not_eof() turns even an eof argument
    // into another value, so the stream never takes the write for a failure.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    // Claims the whole block as written: a smaller count would set badbit on the stream, and the
    // output after it would be skipped and not timed.
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

void copyPolymorphicValue(benchmark::State& state)
{
    // Built before the loop, so an iteration times one copy and its destruction, not the making of
    // the string.
    const orv::PolymorphicValue source = std::string(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        orv::PolymorphicValue copy = source;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(copyPolymorphicValue)->Arg(64)->Arg(1024)->Arg(64 * 1024);

void copyStdAny(benchmark::State& state)
{
    const std::any source = std::string(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        // Copying a std::any copies the string it holds, so this cost grows with the size
        // argument.
        std::any copy = source;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(copyStdAny)->Arg(64)->Arg(1024)->Arg(64 * 1024);

constexpr int kEntries = 10000;
constexpr int kIndent = 2;

std::string nameOf(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "property%05d", i);
    // Zero padding makes byte order equal numeric order: 7 gives "property00007", which sorts
    // before "property00010".
    return name;
}

std::string textOf(int i)
{
    // Scatters the numbers without repeats below kEntries: 13 gives 102947, hence "value number
    // 2947". The largest product, 9999 * 7919 = 79182081, fits in an int.
    return "value number " + std::to_string(i * 7919 % 100000);
}

void writeMap(std::ostream& out, const std::map<std::string, std::string>& map, int indent)
{
    const std::string spaces(static_cast<std::size_t>(indent), ' ');
    for (const auto& [name, text] : map)
        out << spaces << name << " = " << text << std::endl;
}

void printPropertyList(benchmark::State& state)
{
    orv::PropertyList list;
    for (int i = 0; i < kEntries; ++i)
        list.addProperty(nameOf(i), textOf(i));
    std::map<std::string, std::string> map;
    for (int i = 0; i < kEntries; ++i)
        map.emplace(nameOf(i), textOf(i));
    std::ostringstream fromList, fromMap;
    list.print(fromList, kIndent);
    writeMap(fromMap, map, kIndent);
    // Compared before timing starts, since the two timings are comparable only if both write
    // identical text.
    if (fromList.str() != fromMap.str()) {
        state.SkipWithError("the list and the map write different lines");
        return;
    }

    DiscardingBuffer buffer;
    std::ostream out(&buffer);
    for (auto _ : state)
        list.print(out, kIndent);
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fromList.str().size()));
}
BENCHMARK(printPropertyList)->Unit(benchmark::kMicrosecond);

void printStdMapLoop(benchmark::State& state)
{
    std::map<std::string, std::string> map;
    for (int i = 0; i < kEntries; ++i)
        map.emplace(nameOf(i), textOf(i));
    // One untimed pass gives the byte count of a single iteration, used for the throughput below.
    std::ostringstream lines;
    writeMap(lines, map, kIndent);

    DiscardingBuffer buffer;
    std::ostream out(&buffer);
    for (auto _ : state)
        writeMap(out, map, kIndent);
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(lines.str().size()));
}
BENCHMARK(printStdMapLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
