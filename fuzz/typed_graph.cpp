// typed_graph.cpp - values, computed values, effects and observers driven by fuzzer input
//
// Every input is a program of operations on a small graph of typed values: set a value, add
// or drop a computed value, give one a new formula or a fixed value, move any node, add or
// drop effects and observers, open and close batches. Each computed value reads a condition
// node, then one of two lists of earlier nodes depending on the condition's parity, so its
// inputs change as values change; it throws when its condition is a multiple of 7, and takes
// its result modulo a small number, so that many runs come out the same and stop the wave
// below them.
//
// After every operation each read agrees with the functions evaluated from scratch, and a
// second read of what did not fail runs nothing. Outside batches, every effect and observer
// was served exactly once if the value it watches came out different, and never otherwise;
// each effect saw the value as it is now. A broken rule aborts. With TYPED_GRAPH_TRACE set in
// the environment, each operation is written to stderr as it runs.

#include <orv/Computed.h>
#include <orv/Effect.h>
#include <orv/FunctionObserver.h>
#include <orv/Notifier.h>
#include <orv/Value.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kValues = 5;
constexpr std::size_t kMaxComputed = 14;
constexpr std::size_t kMaxWatchers = 4;
constexpr std::size_t kMaxBatches = 3;

[[noreturn]] void broken(const char* rule)
{
    std::fprintf(stderr, "typed_graph: %s\n", rule);
    std::abort();
}

const bool tracing = std::getenv("TYPED_GRAPH_TRACE") != nullptr;

#define TRACE(...)                                                                                 \
    do {                                                                                           \
        if (tracing)                                                                               \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
    } while (false)

void require(bool holds, const char* rule)
{
    if (!holds)
        broken(rule);
}

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool empty() const { return at == size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// What a computed value's function does. Nodes are numbered values first, then computed
// values in their order; a formula reads only nodes numbered below its own.
struct Formula {
    bool fixed = false;  // setValue(): no function
    int constant = 0;
    std::size_t condition = 0;
    std::vector<std::size_t> even;
    std::vector<std::size_t> odd;
    int modulo = 1;
};

using Result = std::optional<int>;  // none: the function throws

class Graph {
public:
    explicit Graph(Bytes& input) : bytes(input)
    {
        for (std::size_t i = 0; i < kValues; ++i)
            values.push_back(std::make_unique<orv::Value<int>>(static_cast<int>(i)));
    }

    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    ~Graph()
    {
        batches.clear();
        watchers.clear();
        while (!computed.empty())
            computed.pop_back();
    }

    void run()
    {
        while (!bytes.empty()) {
            step(bytes.next());
            check();
        }
        batches.clear();
        check();
    }

private:
    struct Watcher {
        std::size_t node = 0;
        std::unique_ptr<orv::Effect> effect;  // or
        std::unique_ptr<orv::FunctionObserver> observer;
        std::uint64_t calls = 0;
        Result seen;
    };

    std::size_t nodes() const { return values.size() + computed.size(); }
    bool isValue(std::size_t node) const { return node < values.size(); }

    int read(std::size_t node) const
    {
        return isValue(node) ? values[node]->get() : computed[node - values.size()]->get();
    }

    Result readCaught(std::size_t node) const
    {
        try {
            return read(node);
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
    }

    int evaluate(std::size_t index)
    {
        ++runs[index];
        const Formula& formula = formulas[index];
        const int condition = read(formula.condition);
        if (condition % 7 == 0)
            throw std::runtime_error("a multiple of 7");
        int sum = condition;
        for (const std::size_t node : (condition % 2 != 0 ? formula.odd : formula.even))
            sum += read(node);
        return ((sum % formula.modulo) + formula.modulo) % formula.modulo;
    }

    // What the functions give, evaluated from scratch.
    Result model(std::size_t node) const
    {
        if (isValue(node))
            return values[node]->peek();
        const Formula& formula = formulas[node - values.size()];
        if (formula.fixed)
            return formula.constant;
        const Result condition = model(formula.condition);
        if (!condition || *condition % 7 == 0)
            return std::nullopt;
        int sum = *condition;
        for (const std::size_t input : (*condition % 2 != 0 ? formula.odd : formula.even)) {
            const Result value = model(input);
            if (!value)
                return std::nullopt;
            sum += *value;
        }
        return ((sum % formula.modulo) + formula.modulo) % formula.modulo;
    }

    Formula randomFormula(std::size_t below)
    {
        Formula formula;
        formula.condition = bytes.next() % below;
        const auto list = [&](std::vector<std::size_t>& nodes) {
            const std::size_t count = bytes.next() % 4;
            for (std::size_t i = 0; i < count; ++i)
                nodes.push_back(bytes.next() % below);
        };
        list(formula.even);
        list(formula.odd);
        formula.modulo = 2 + bytes.next() % 5;
        return formula;
    }

    void addComputed()
    {
        if (computed.size() == kMaxComputed)
            return;
        const std::size_t index = computed.size();
        formulas.push_back(randomFormula(nodes()));
        runs.push_back(0);
        computed.push_back(
            std::make_unique<orv::Computed<int>>([this, index] { return evaluate(index); }));
    }

    void addWatcher(bool effect)
    {
        if (watchers.size() == kMaxWatchers)
            return;
        auto watcher = std::make_unique<Watcher>();
        watcher->node = bytes.next() % nodes();
        Watcher& w = *watcher;
        if (effect) {
            w.effect = std::make_unique<orv::Effect>([this, &w] {
                ++w.calls;
                w.seen = readCaught(w.node);
            });
        } else {
            const orv::TypedNode& source = isValue(w.node)
                                               ? static_cast<const orv::TypedNode&>(*values[w.node])
                                               : *computed[w.node - values.size()];
            w.observer = std::make_unique<orv::FunctionObserver>(
                std::initializer_list<orv::FunctionObserver::Source>{source}, [this, &w] {
                    ++w.calls;
                    w.seen = readCaught(w.node);
                });
            w.seen = readCaught(w.node);
        }
        TRACE("%s on n%zu\n", effect ? "effect" : "observer", w.node);
        watchers.push_back(std::move(watcher));
    }

    void describe(std::size_t index, const char* what) const
    {
        if (!tracing)
            return;
        const Formula& formula = formulas[index];
        std::fprintf(stderr, "%s n%zu: n%zu ? [", what, values.size() + index, formula.condition);
        for (const std::size_t node : formula.odd)
            std::fprintf(stderr, " n%zu", node);
        std::fprintf(stderr, " ] : [");
        for (const std::size_t node : formula.even)
            std::fprintf(stderr, " n%zu", node);
        std::fprintf(stderr, " ] %% %d\n", formula.modulo);
    }

    bool watched(std::size_t node) const
    {
        for (const auto& watcher : watchers)
            if (watcher->node == node)
                return true;
        return false;
    }

    void step(std::uint8_t operation)
    {
        switch (operation % 12) {
        case 0:
        case 1:
        case 2: {  // set a value (often to what it holds)
            const std::size_t node = bytes.next() % values.size();
            orv::Value<int>& value = *values[node];
            const int next =
                bytes.next() % 3 == 0 ? value.peek() : static_cast<int>(bytes.next() % 23);
            TRACE("set v%zu = %d\n", node, next);
            value.set(next);
            break;
        }
        case 3:
            addComputed();
            if (!computed.empty())
                describe(computed.size() - 1, "add");
            break;
        case 4:  // drop the last computed value, when nothing watches it
            if (!computed.empty() && !watched(nodes() - 1)) {
                TRACE("drop n%zu\n", nodes() - 1);
                computed.pop_back();
                formulas.pop_back();
                runs.pop_back();
            }
            break;
        case 5:  // a new formula, over earlier nodes
            if (!computed.empty()) {
                const std::size_t index = bytes.next() % computed.size();
                formulas[index] = randomFormula(values.size() + index);
                describe(index, "setFunction");
                try {
                    computed[index]->setFunction([this, index] { return evaluate(index); });
                } catch (const std::runtime_error&) {
                    // The new formula throws at once; the value is out of date.
                }
            }
            break;
        case 6:  // a fixed value in place of the formula
            if (!computed.empty()) {
                const std::size_t index = bytes.next() % computed.size();
                formulas[index].fixed = true;
                formulas[index].constant = bytes.next() % 9;
                TRACE("setValue n%zu = %d\n", values.size() + index, formulas[index].constant);
                computed[index]->setValue(formulas[index].constant);
            }
            break;
        case 7: {  // move a node; every link follows it
            const std::size_t node = bytes.next() % nodes();
            TRACE("move n%zu\n", node);
            if (isValue(node)) {
                auto moved = std::make_unique<orv::Value<int>>(std::move(*values[node]));
                values[node] = std::move(moved);
            } else {
                auto& slot = computed[node - values.size()];
                auto moved = std::make_unique<orv::Computed<int>>(std::move(*slot));
                slot = std::move(moved);
            }
            break;
        }
        case 8:
            addWatcher(true);
            break;
        case 9:
            addWatcher(false);
            break;
        case 10:  // drop a watcher
            if (!watchers.empty()) {
                const std::size_t at = bytes.next() % watchers.size();
                TRACE("drop watcher of n%zu\n", watchers[at]->node);
                watchers.erase(watchers.begin() + static_cast<std::ptrdiff_t>(at));
            }
            break;
        case 11:  // open or close a batch
            if (bytes.next() % 2 == 0 && batches.size() < kMaxBatches) {
                TRACE("batch {\n");
                batches.push_back(std::make_unique<orv::Batch>());
            } else if (!batches.empty()) {
                TRACE("} batch\n");
                batches.pop_back();
            }
            break;
        }
    }

    void check()
    {
        // Effects and observers, outside batches: served once if what they watch came out
        // different since the last check, never otherwise, and they saw it as it is.
        std::vector<Result> now(nodes());
        for (std::size_t node = 0; node < nodes(); ++node)
            now[node] = model(node);
        if (batches.empty()) {
            for (const auto& watcher : watchers) {
                const auto counted = watcherCalls.find(watcher.get());
                if (counted == watcherCalls.end())
                    continue;  // new since the last check
                const Result& was = before[watcher->node];
                const Result& is = now[watcher->node];
                const std::uint64_t calls = watcher->calls - counted->second;
                require(calls <= 1, "a watcher was served twice in one wave");
                // (A batch may change a value and change it back: its wave may serve what
                // watches it.)
                if (was && is && (!batched || *was != *is))
                    require(calls == (*was != *is ? 1u : 0u),
                            "a watcher was not served once exactly when its value changed");
                require(watcher->seen == is, "a watcher saw a value that is not the one now");
            }
        }
        // Every read agrees with the functions; a second read of what did not fail runs
        // nothing.
        for (std::size_t index = 0; index < computed.size(); ++index) {
            const std::size_t node = values.size() + index;
            require(readCaught(node) == now[node], "a read differs from the functions");
        }
        const std::vector<std::uint64_t> runsAfterReading = runs;
        for (std::size_t index = 0; index < computed.size(); ++index) {
            const std::size_t node = values.size() + index;
            if (now[node]) {
                require(readCaught(node) == now[node], "a second read differs");
                require(runs[index] == runsAfterReading[index], "a second read ran a function");
            }
        }
        if (!batches.empty()) {
            batched = true;
        } else {
            batched = false;
            before = now;
            watcherCalls.clear();
            for (const auto& watcher : watchers)
                watcherCalls[watcher.get()] = watcher->calls;
        }
    }

    Bytes& bytes;
    std::vector<std::unique_ptr<orv::Value<int>>> values;
    std::vector<Formula> formulas;
    std::vector<std::uint64_t> runs;
    std::vector<std::unique_ptr<orv::Computed<int>>> computed;
    std::vector<std::unique_ptr<Watcher>> watchers;
    std::vector<std::unique_ptr<orv::Batch>> batches;
    std::vector<Result> before;  // what the functions gave at the last check outside batches
    bool batched = false;        // a batch has been open since then
    std::unordered_map<const Watcher*, std::uint64_t> watcherCalls;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes bytes(data, size);
    {
        Graph graph(bytes);
        graph.run();
    }
    return 0;
}
