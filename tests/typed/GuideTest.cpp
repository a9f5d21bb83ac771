// The guide to typed values (docs/typed_values.md) shows the code between the `// [name]`
// lines below as its examples. Each test runs one of them and checks what it prints against
// what the guide says it prints, so the guide's examples compile and say the truth.

#include <orv/Computed.h>
#include <orv/Effect.h>
#include <orv/FunctionObserver.h>
#include <orv/Notifier.h>
#include <orv/Observer.h>
#include <orv/Value.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What the examples print on std::cout while it lives.
class Printed {
public:
    Printed() : saved(std::cout.rdbuf(text.rdbuf())) {}
    ~Printed() { std::cout.rdbuf(saved); }
    Printed(const Printed&) = delete;
    Printed& operator=(const Printed&) = delete;

    // What was printed since the last call.
    std::string take()
    {
        std::string printed = text.str();
        text.str({});
        return printed;
    }

private:
    std::ostringstream text;
    std::streambuf* saved;
};

TEST(GuideTest, AFirstSheet)
{
    Printed printed;
    // [first-sheet]
    orv::Value<double> price(10.0);
    orv::Value<double> quantity(3.0);
    orv::Computed<double> total([&] { return price.get() * quantity.get(); });
    orv::Effect show([&] { std::cout << "total " << total.get() << '\n'; });  // total 30

    price.set(12.0);    // total 36
    quantity.set(3.0);  // the same quantity: nothing happens
    // [first-sheet]
    EXPECT_EQ(printed.take(), "total 30\ntotal 36\n");
}

TEST(GuideTest, AWaveServesEachNodeOnceAfterItsInputs)
{
    Printed printed;
    // [wave]
    orv::Value<double> price(10.0), quantity(3.0), taxRate(0.2);
    orv::Computed<double> net([&] {
        const double result = price.get() * quantity.get();
        std::cout << "net = " << result << '\n';
        return result;
    });
    orv::Computed<double> tax([&] {
        const double result = net.get() * taxRate.get();
        std::cout << "tax = " << result << '\n';
        return result;
    });
    orv::Computed<double> gross([&] {
        const double result = net.get() + tax.get();
        std::cout << "gross = " << result << '\n';
        return result;
    });
    orv::Effect show([&] {
        const double shown = gross.get();
        std::cout << "show " << shown << '\n';
    });
    // net = 30, tax = 6, gross = 36, show 36

    price.set(20.0);  // net = 60, tax = 12, gross = 72, show 72: each once, after its inputs
    // [wave]
    EXPECT_EQ(printed.take(), "net = 30\ntax = 6\ngross = 36\nshow 36\n"
                              "net = 60\ntax = 12\ngross = 72\nshow 72\n");
    // [wave-stops]
    orv::Computed<long> rounded([&] { return std::lround(gross.get()); });
    orv::Effect showRounded([&] { std::cout << "rounded " << rounded.get() << '\n'; });
    // rounded 72

    taxRate.set(0.201);  // tax = 12.06, gross = 72.06, show 72.06; rounded is 72 again:
                         // the wave stops there, and showRounded does not run
    // [wave-stops]
    EXPECT_EQ(printed.take(), "rounded 72\ntax = 12.06\ngross = 72.06\nshow 72.06\n");
}

// A comparator of doubles that takes two NaNs as equal.
// [nan-aware]
struct NanAware {
    bool operator()(double a, double b) const { return a == b || (std::isnan(a) && std::isnan(b)); }
};
// [nan-aware]

TEST(GuideTest, Values)
{
    Printed printed;
    // [values]
    orv::Value price(10.0);  // an orv::Value<double>
    price.set(12.0);
    std::cout << price.get() << ' ' << price.peek() << '\n';  // 12 12

    const double nan = std::numeric_limits<double>::quiet_NaN();
    orv::Value<double> measured(nan);             // NaN == NaN is false...
    orv::Value<double, NanAware> reading(nan);    // ... but not for this value
    orv::Value<int, orv::AlwaysChanged> tick(0);  // every set is a change
    orv::Effect log([&] {
        measured.get();
        reading.get();
        tick.get();
        std::cout << "log runs\n";
    });
    // log runs
    measured.set(nan);  // a change: log runs
    reading.set(nan);   // no change
    tick.set(0);        // a change all the same: log runs
    // [values]
    EXPECT_EQ(printed.take(), "12 12\nlog runs\nlog runs\nlog runs\n");
    // [values-move]
    std::vector<orv::Value<double>> row;
    row.emplace_back(1.0);
    row.emplace_back(2.0);
    orv::Computed<double> sum([&] { return row[0].get() + row[1].get(); });
    std::cout << sum.get() << '\n';  // 3
    row.reserve(100);                // the values move; sum still reads them
    row[0].set(10.0);
    std::cout << sum.get() << '\n';  // 12
    // [values-move]
    EXPECT_EQ(printed.take(), "3\n12\n");
}

TEST(GuideTest, ComputedValues)
{
    Printed printed;
    // [computed]
    orv::Value<bool> taxFree(false);
    orv::Value<double> net(100.0), taxRate(0.2);
    orv::Computed tax([&] {  // an orv::Computed<double>
        std::cout << "tax runs\n";
        return taxFree.get() ? 0.0 : net.get() * taxRate.get();
    });

    net.set(200.0);                  // nothing runs: nothing observes tax, nobody read it
    std::cout << tax.get() << '\n';  // tax runs, 40
    std::cout << tax.get() << '\n';  // 40: up to date, it does not run again

    taxFree.set(true);
    std::cout << tax.get() << '\n';  // tax runs, 0: its inputs are now taxFree alone
    taxRate.set(0.3);                // not an input any more
    std::cout << tax.get() << '\n';  // 0, without running
    // [computed]
    EXPECT_EQ(printed.take(), "tax runs\n40\n40\ntax runs\n0\n0\n");
}

TEST(GuideTest, Effects)
{
    Printed printed;
    // [effects]
    orv::Value<double> gross(36.0);
    auto show =
        std::make_unique<orv::Effect>([&] { std::cout << "gross " << gross.get() << '\n'; });
    // gross 36
    gross.set(72.0);  // gross 72
    show.reset();     // destroying the effect stops it
    gross.set(80.0);  // nothing
    // [effects]
    EXPECT_EQ(printed.take(), "gross 36\ngross 72\n");
    // [effect-settles]
    orv::Value<int> percent(50);
    orv::Effect clamp([&] {
        const int now = percent.get();
        std::cout << "percent " << now << '\n';
        if (now > 100)
            percent.set(100);  // runs the effect again, in this wave
    });
    // percent 50
    percent.set(250);  // percent 250, percent 100
    // [effect-settles]
    EXPECT_EQ(printed.take(), "percent 50\npercent 250\npercent 100\n");
}

TEST(GuideTest, Batches)
{
    Printed printed;
    // [batch]
    orv::Value<double> price(10.0), quantity(3.0);
    orv::Effect show([&] { std::cout << "total " << price.get() * quantity.get() << '\n'; });
    // total 30
    {
        orv::Batch batch;
        price.set(20.0);
        quantity.set(5.0);
        std::cout << "not yet\n";
    }  // total 100: one wave for both sets
    // [batch]
    EXPECT_EQ(printed.take(), "total 30\nnot yet\ntotal 100\n");
    // [batch-exception]
    try {
        orv::Batch batch;
        price.set(1.0);
        throw std::runtime_error("the edit failed half-way");
    } catch (const std::runtime_error&) {
        // Nothing was delivered while the exception left the batch, and no block is left.
    }
    quantity.set(2.0);  // total 2: the next wave serves what the batch gathered too
    // [batch-exception]
    EXPECT_EQ(printed.take(), "total 2\n");
    // [batch-end]
    orv::Effect check([&] {
        if (price.get() < 0)
            throw std::domain_error("a negative price");
    });
    orv::Batch batch;
    price.set(-1.0);
    try {
        batch.end();  // the wave runs here, and its exception comes out here
    } catch (const std::domain_error& error) {
        std::cout << error.what() << '\n';  // a negative price
    }
    // [batch-end]
    EXPECT_EQ(printed.take(), "total -2\na negative price\n");
    EXPECT_THROW(orv::Notifier::unblockNotifications(), std::logic_error);  // no block left
}

TEST(GuideTest, UntrackedReads)
{
    Printed printed;
    // [untracked]
    orv::Value<double> gross(36.0);
    orv::Value<std::string> currency("EUR"), label("Gross");
    orv::Effect show([&] {
        const std::string unit = orv::untracked([&] { return currency.get(); });
        std::cout << label.peek() << ' ' << gross.get() << ' ' << unit << '\n';
    });
    // Gross 36 EUR
    currency.set("USD");  // not an input: nothing
    label.set("Total");   // not an input: nothing
    gross.set(40.0);      // Total 40 USD
    // [untracked]
    EXPECT_EQ(printed.take(), "Gross 36 EUR\nTotal 40 USD\n");
}

TEST(GuideTest, Cycles)
{
    Printed printed;
    // [cycles]
    orv::Value<bool> loop(false);
    std::unique_ptr<orv::Computed<int>> a;
    orv::Computed<int> b([&] { return loop.get() ? a->get() + 1 : 0; });
    a = std::make_unique<orv::Computed<int>>([&] { return b.get() + 1; });
    std::cout << a->get() << '\n';  // 1

    loop.set(true);  // now a reads b, which reads a
    try {
        a->get();
    } catch (const std::logic_error& error) {
        std::cout << error.what() << '\n';  // Computed::get: the value depends on itself
    }
    loop.set(false);
    std::cout << a->get() << '\n';  // 1 again
    a.reset();
    // [cycles]
    EXPECT_EQ(printed.take(), "1\nComputed::get: the value depends on itself\n1\n");
}

TEST(GuideTest, Exceptions)
{
    Printed printed;
    // [exceptions]
    orv::Value<double> quantity(3.0);
    orv::Computed<double> unitPrice([&] {
        if (quantity.get() <= 0)
            throw std::domain_error("no quantity");
        return 30.0 / quantity.get();
    });
    std::cout << unitPrice.get() << '\n';  // 10

    quantity.set(0.0);
    try {
        unitPrice.get();  // the function throws, and the exception reaches the reader
    } catch (const std::domain_error& error) {
        std::cout << error.what() << '\n';  // no quantity
    }
    quantity.set(2.0);
    std::cout << unitPrice.get() << '\n';  // 15: the next read runs the function again
    // [exceptions]
    EXPECT_EQ(printed.take(), "10\nno quantity\n15\n");
    // [effect-exceptions]
    orv::Effect show([&] {
        const double unit = unitPrice.get();
        std::cout << "unit price " << unit << '\n';
    });
    // unit price 15
    try {
        quantity.set(-1.0);  // show's run throws, out of the set()
    } catch (const std::domain_error& error) {
        std::cout << error.what() << '\n';  // no quantity
    }
    quantity.set(5.0);  // unit price 6: the effect runs again at the next change
    // [effect-exceptions]
    EXPECT_EQ(printed.take(), "unit price 15\nno quantity\nunit price 6\n");
}

TEST(GuideTest, Destruction)
{
    Printed printed;
    // [destruction]
    std::vector<std::unique_ptr<orv::Value<double>>> column;
    for (const double amount : {10.0, 20.0, 30.0})
        column.push_back(std::make_unique<orv::Value<double>>(amount));
    orv::Computed<double> sum([&] {
        double total = 0;
        for (const auto& cell : column)
            if (cell)  // a destroyed cell is skipped, never read
                total += cell->get();
        return total;
    });
    orv::Effect show([&] { std::cout << "sum " << sum.get() << '\n'; });  // sum 60

    column[1].reset();  // destroying an input is a change: sum 40
    // [destruction]
    EXPECT_EQ(printed.take(), "sum 60\nsum 40\n");
}

TEST(GuideTest, ACellWhoseFormulaChanges)
{
    Printed printed;
    // [formula]
    orv::Value<double> a1(2.0), a2(3.0);
    orv::Computed<double> a3([] { return 0.0; });                         // an empty cell
    orv::Effect show([&] { std::cout << "A3 = " << a3.get() << '\n'; });  // A3 = 0

    a3.setValue(7.0);                                     // A3 = 7
    a3.setFunction([&] { return a1.get() + a2.get(); });  // A3 = 5
    a1.set(10.0);                                         // A3 = 13

    try {
        a3.setFunction([&] { return a3.get() * 2; });  // would read itself
    } catch (const std::logic_error&) {
        std::cout << "refused\n";  // refused: the old formula stays, and show with it
    }
    a2.set(4.0);       // A3 = 14
    a3.setValue(1.0);  // A3 = 1: a number again
    a1.set(0.0);       // nothing: a number reads no cell
    // [formula]
    EXPECT_EQ(printed.take(), "A3 = 0\nA3 = 7\nA3 = 5\nA3 = 13\nrefused\nA3 = 14\nA3 = 1\n");
}

// [printer]
// An observer of any class may observe a typed value: it is served after each change of it.
class TotalPrinter : public orv::Observer {
public:
    explicit TotalPrinter(const orv::Computed<double>& observed) : total(observed)
    {
        total.addObserver(*this);
    }
    ~TotalPrinter() override { total.removeObserver(*this); }
    TotalPrinter(const TotalPrinter&) = delete;
    TotalPrinter& operator=(const TotalPrinter&) = delete;

protected:
    using orv::Observer::update;
    void update() override { std::cout << "printer " << total.get() << '\n'; }

private:
    const orv::Computed<double>& total;
};
// [printer]

TEST(GuideTest, ThreeWaysToReactToTheSameSheet)
{
    Printed printed;
    // [three-ways]
    orv::Value<double> price(10.0), quantity(3.0);
    orv::Computed<double> total([&] { return price.get() * quantity.get(); });

    orv::Effect effect([&] {  // runs now, and finds its inputs as it runs
        const double shown = total.get();
        std::cout << "effect " << shown << '\n';
    });
    orv::FunctionObserver function({total}, [&] {  // its sources are named; it runs at changes
        std::cout << "function observer " << total.get() << '\n';
    });
    TotalPrinter printer(total);  // a class of one's own, attached by hand
    // effect 30

    price.set(12.0);  // effect 36, function observer 36, printer 36: one wave, once each
    // [three-ways]
    EXPECT_EQ(printed.take(), "effect 30\neffect 36\nfunction observer 36\nprinter 36\n");
}

}  // namespace
