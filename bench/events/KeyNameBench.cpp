// KeyNameBench - what a keyName call costs: the map search and the copy of the name
//
// Each benchmark names all 312 codes once per iteration. KeyName goes through the library;
// ArrayCopy indexes a plain array of the same names and returns a copy of the same string,
// so the gap between the two is the cost of the map search (and of the call into the shared
// library); ArrayReference returns a reference instead, which leaves the copy's own cost.

#include <orv/Key.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::int32_t kCodes = 312;

const std::array<std::string, kCodes>& plainNames()
{
    static const std::array<std::string, kCodes> names = [] {
        std::array<std::string, kCodes> made;
        for (std::int32_t code = 0; code < kCodes; ++code)
            made[static_cast<std::size_t>(code)] = orv::keyName(static_cast<orv::Key>(code));
        return made;
    }();
    return names;
}

// The plain lookup, shaped like keyName: bounds check, then a copy of the name.
[[gnu::noinline]] const std::string arrayKeyName(orv::Key key)
{
    const auto code = static_cast<std::int32_t>(key);
    if (code < 0 || code >= kCodes)
        return "<unknown>";
    return plainNames()[static_cast<std::size_t>(code)];
}

[[gnu::noinline]] const std::string& arrayKeyNameReference(orv::Key key)
{
    static const std::string unknown = "<unknown>";
    const auto code = static_cast<std::int32_t>(key);
    if (code < 0 || code >= kCodes)
        return unknown;
    return plainNames()[static_cast<std::size_t>(code)];
}

template <class Lookup>
void nameEveryCode(benchmark::State& state, Lookup lookup)
{
    (void)orv::keyName(orv::Key::NoKey);  // the map is built outside the timing
    (void)plainNames();
    std::size_t characters = 0;
    for (auto _ : state) {
        for (std::int32_t code = 0; code < kCodes; ++code) {
            const auto& name = lookup(static_cast<orv::Key>(code));
            benchmark::DoNotOptimize(name.data());
            characters += name.size();
        }
    }
    benchmark::DoNotOptimize(characters);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCodes);
}

void KeyName(benchmark::State& state)
{
    nameEveryCode(state, [](orv::Key key) { return orv::keyName(key); });
}

void ArrayCopy(benchmark::State& state)
{
    nameEveryCode(state, [](orv::Key key) { return arrayKeyName(key); });
}

void ArrayReference(benchmark::State& state)
{
    nameEveryCode(state,
                  [](orv::Key key) -> const std::string& { return arrayKeyNameReference(key); });
}

BENCHMARK(KeyName);
BENCHMARK(ArrayCopy);
BENCHMARK(ArrayReference);

}  // namespace

BENCHMARK_MAIN();
