// lazy_sheet - a small sheet whose formula cells are lazy objects
//
// Input cells are observables; formula cells are lazy objects over other cells. An edit
// marks every dependent cell out of date in one wave, shallowest first, and each of them
// recomputes once, when its value is next read. A blocked section gathers several edits into
// one wave. The program checks its own counts and exits with 1 if a cell ran twice.

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> wave;  // the cells told of a change, in the order they were told
int recomputations = 0;

class Cell {
public:
    explicit Cell(std::string cellName) : name(std::move(cellName)) {}
    virtual ~Cell() noexcept(false) = default;
    virtual double value() const = 0;
    virtual const orv::Observable& node() const = 0;

    const std::string name;
};

class InputCell : public Cell, public orv::Observable {
public:
    InputCell(std::string cellName, double initial) : Cell(std::move(cellName)), current(initial) {}

    void set(double v)
    {
        current = v;
        notifyObservers();
    }
    double value() const override { return current; }
    const orv::Observable& node() const override { return *this; }

private:
    double current;
};

class FormulaCell : public Cell, public orv::LazyObject {
public:
    using Formula = std::function<double(const std::vector<double>&)>;

    FormulaCell(std::string cellName, std::vector<const Cell*> cellInputs, Formula f)
            : Cell(std::move(cellName)), inputs(std::move(cellInputs)), formula(std::move(f))
    {
        for (const Cell* input : inputs)
            input->node().addObserver(*this);
    }

    double value() const override
    {
        updateNow();  // recomputes only if an input changed since the last read
        return cached;
    }
    const orv::Observable& node() const override { return *this; }

protected:
    void update(EventIterator begin, EventIterator end) override
    {
        wave.push_back(name);
        orv::LazyObject::update(begin, end);  // out of date; tells the dependents
    }

    void delayedUpdate() const override
    {
        std::vector<double> values;
        for (const Cell* input : inputs)
            values.push_back(input->value());
        cached = formula(values);
        ++recomputations;
        std::cout << "    recompute " << name << " = " << cached << '\n';
    }

private:
    std::vector<const Cell*> inputs;
    Formula formula;
    mutable double cached = 0;
};

// Shows the sheet's result after each wave; reading it recomputes what is out of date.
class Display : public orv::Observer {
public:
    explicit Display(const Cell& shown) : cell(shown) { cell.node().addObserver(*this); }
    int waves = 0;

protected:
    using orv::Observer::update;
    void update() override
    {
        ++waves;
        const double shown = cell.value();  // read first: its recomputations print
        std::cout << "  " << cell.name << " = " << shown << '\n';
    }

private:
    const Cell& cell;
};

bool expectWave(const char* what, const std::vector<std::string>& told, int recomputed)
{
    std::cout << "  told:";
    for (const std::string& name : wave)
        std::cout << ' ' << name;
    std::cout << "; recomputations: " << recomputations << "\n\n";
    const bool ok = wave == told && recomputations == recomputed;
    if (!ok)
        std::cerr << "unexpected wave after " << what << '\n';
    wave.clear();
    recomputations = 0;
    return ok;
}

}  // namespace

int main()
{
    InputCell price("price", 10);
    InputCell quantity("quantity", 3);
    InputCell taxRate("taxRate", 0.2);
    const auto product = [](const std::vector<double>& v) { return v[0] * v[1]; };
    FormulaCell net("net", {&price, &quantity}, product);
    FormulaCell tax("tax", {&net, &taxRate}, product);
    FormulaCell gross("gross", {&net, &tax},
                      [](const std::vector<double>& v) { return v[0] + v[1]; });
    Display display(gross);  // gross depends on net twice: directly and through tax

    std::cout << "first read:\n";
    const double first = gross.value();
    std::cout << "  gross = " << first << '\n';
    bool ok = expectWave("the first read", {}, 3);

    std::cout << "edit price = 12:\n";
    price.set(12);
    ok = expectWave("one edit", {"net", "tax", "gross"}, 3) && ok;

    std::cout << "edit price, quantity and taxRate in one blocked section:\n";
    orv::Notifier::blockNotifications();
    price.set(20);
    quantity.set(5);
    taxRate.set(0.25);
    orv::Notifier::unblockNotifications();
    ok = expectWave("the blocked section", {"net", "tax", "gross"}, 3) && ok;

    std::cout << "display shown " << display.waves << " times for 4 edits\n";
    return ok && display.waves == 2 ? 0 : 1;
}
