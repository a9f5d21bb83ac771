// Random graphs of values and computed values, checked against the same functions evaluated
// from scratch.
//
// Each computed value reads a condition node, then one of two lists of earlier nodes
// depending on the condition's parity, so its inputs change as values change; it throws when
// its condition is a multiple of 7, and its result is taken modulo a small number, so that
// many runs come out the same and stop the wave below them. Function observers over some
// computed values read all of theirs when served, and are replaced now and then. After every
// step each read agrees with the evaluation from scratch, no function has run twice since
// the last change, every observer over a value that the step changed has been served, and
// a second read of everything runs nothing.

#include <orv/Computed.h>
#include <orv/FunctionObserver.h>
#include <orv/Notifier.h>
#include <orv/Value.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using RandomGraphTest = orvtest::TypedTest;

using orv::Computed;
using orv::FunctionObserver;
using orv::Notifier;
using orv::Value;

constexpr std::size_t kValues = 6;
constexpr std::size_t kComputed = 24;
constexpr std::size_t kObservers = 4;

// A node is a value (index below kValues) or a computed value (kValues + its index).
struct Recipe {
    std::size_t condition;
    std::vector<std::size_t> even;  // read when the condition is even
    std::vector<std::size_t> odd;
    int modulus;
};

struct Failed : std::runtime_error {
    Failed() : std::runtime_error("a multiple of 7") {}
};

class RandomGraph {
public:
    explicit RandomGraph(unsigned seed) : random(seed)
    {
        for (std::size_t i = 0; i < kValues; ++i)
            values.push_back(std::make_unique<Value<int>>(pick(0, 20)));
        for (std::size_t c = 0; c < kComputed; ++c) {
            const std::size_t nodes = kValues + c;  // the nodes before this one
            Recipe recipe;
            recipe.condition = pickBelow(nodes);
            for (auto* list : {&recipe.even, &recipe.odd})
                for (int k = pick(0, 3); k > 0; --k)
                    list->push_back(pickBelow(nodes));
            recipe.modulus = pick(2, 5);
            recipes.push_back(recipe);
            runs.push_back(0);
            computed.push_back(std::make_unique<Computed<int>>([this, c] {
                ++runs[c];
                const Recipe& r = recipes[c];
                const int condition = read(r.condition);
                if (condition % 7 == 0)
                    throw Failed();
                int sum = condition;
                for (std::size_t input : condition % 2 == 0 ? r.even : r.odd)
                    sum += read(input);
                return static_cast<int>(c) + sum % r.modulus;
            }));
        }
        for (std::size_t k = 0; k < kObservers; ++k)
            observe(k);
    }

    ~RandomGraph()
    {
        observers.clear();
        while (!computed.empty())
            computed.pop_back();  // the last ones read the earlier ones
    }

    void step()
    {
        switch (pick(0, 6)) {
        case 0:
        case 1:
            wave([&] { set(pickBelow(kValues), pick(0, 20)); });
            break;
        case 2:
            wave([&] {
                Notifier::blockNotifications();
                for (int k = pick(1, 3); k > 0; --k) {
                    set(pickBelow(kValues), pick(0, 20));
                    if (pick(0, 1))
                        checkRead(pickBelow(kComputed), "a blocked read");
                }
                Notifier::unblockNotifications();
            });
            break;
        case 3:
            observe(pickBelow(kObservers));  // in place of the one there
            break;
        default:
            checkRead(pickBelow(kComputed), "a read");
            break;
        }
        checkRunsSinceChange();
    }

    // Reads everything twice: the first read agrees, the second runs nothing.
    void readAll()
    {
        for (std::size_t c = 0; c < kComputed; ++c)
            checkRead(c, "a full read");
        const std::vector<int> before = runs;
        for (std::size_t c = 0; c < kComputed; ++c)
            checkRead(c, "a second read");
        const std::vector<std::optional<int>> want = expected();
        for (std::size_t c = 0; c < kComputed; ++c) {
            if (want[c]) {  // a run that threw is tried again
                EXPECT_EQ(runs[c], before[c]) << "a second read ran computed value " << c;
            }
        }
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // Observer k, made afresh over one to three computed values; it reads them all when
    // served, and counts the waves that serve it.
    void observe(std::size_t k)
    {
        std::vector<std::size_t> over;
        for (int m = pick(1, 3); m > 0; --m) {
            const std::size_t c = pickBelow(kComputed);
            if (std::find(over.begin(), over.end(), c) == over.end())
                over.push_back(c);
        }
        auto observer = std::make_unique<FunctionObserver>([this, k, over] {
            ++served[k];
            for (std::size_t c : over)
                checkRead(c, "an observer");
        });
        for (std::size_t c : over)
            computed[c]->addObserver(*observer);
        observers[k] = std::move(observer);
        watched[k] = over;
    }

    // Runs `change`: every observer over a computed value that it changes is served.
    template <class Change>
    void wave(Change change)
    {
        const std::vector<std::optional<int>> before = expected();
        const std::vector<int> servedBefore = served;
        change();
        const std::vector<std::optional<int>> after = expected();
        for (std::size_t k = 0; k < kObservers; ++k) {
            for (std::size_t c : watched[k]) {
                if (before[c] != after[c]) {
                    EXPECT_GT(served[k], servedBefore[k])
                        << "observer " << k << " missed a change of computed value " << c;
                    break;
                }
            }
        }
    }

    // One of 0 to n - 1.
    std::size_t pickBelow(std::size_t n)
    {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    }

    int read(std::size_t node) const
    {
        return node < kValues ? values[node]->get() : computed[node - kValues]->get();
    }

    // The value of every computed value evaluated from scratch, in order (each reads only
    // nodes before it); none where the function throws.
    std::vector<std::optional<int>> expected() const
    {
        std::vector<std::optional<int>> result;
        const auto node = [&](std::size_t n) -> std::optional<int> {
            return n < kValues ? values[n]->peek() : result[n - kValues];
        };
        for (std::size_t c = 0; c < kComputed; ++c) {
            const Recipe& r = recipes[c];
            std::optional<int> value = node(r.condition);
            if (value && *value % 7 == 0)
                value.reset();
            if (value) {
                int sum = *value;
                for (std::size_t input : *value % 2 == 0 ? r.even : r.odd) {
                    if (!node(input)) {
                        value.reset();
                        break;
                    }
                    sum += *node(input);
                }
                if (value)
                    value = static_cast<int>(c) + sum % r.modulus;
            }
            result.push_back(value);
        }
        return result;
    }

    void checkRead(std::size_t c, const char* where)
    {
        const std::optional<int> want = expected()[c];
        std::optional<int> got;
        try {
            got = computed[c]->get();
        } catch (const Failed&) {
        }
        EXPECT_EQ(got, want) << where << " of computed value " << c;
    }

    void set(std::size_t v, int value)
    {
        if (values[v]->peek() != value)
            runsAtChange = runs;
        values[v]->set(value);
    }

    // No function has run twice since the last change.
    void checkRunsSinceChange()
    {
        if (runsAtChange.empty())
            return;
        const std::vector<std::optional<int>> want = expected();
        for (std::size_t c = 0; c < kComputed; ++c) {
            if (want[c]) {  // a run that threw is tried again at the next read
                EXPECT_LE(runs[c] - runsAtChange[c], 1) << "computed value " << c;
            }
        }
    }

    std::mt19937 random;
    std::vector<std::unique_ptr<Value<int>>> values;
    std::vector<Recipe> recipes;
    std::vector<int> runs;
    std::vector<int> runsAtChange;
    std::vector<std::unique_ptr<Computed<int>>> computed;
    std::vector<std::unique_ptr<FunctionObserver>> observers{kObservers};
    std::vector<std::vector<std::size_t>> watched{kObservers};
    std::vector<int> served = std::vector<int>(kObservers);
};

TEST_F(RandomGraphTest, EveryReadAgreesWithAnEvaluationFromScratch)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomGraph graph(seed);
        for (int i = 0; i < 400; ++i) {
            graph.step();
            if (i % 50 == 49)
                graph.readAll();
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

}  // namespace
