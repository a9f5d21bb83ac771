// lazy_sheet - a small sheet whose formula cells are lazy objects
//
// Input cells are observables; formula cells are lazy objects over other cells. An edit
// marks every dependent cell out of date in one wave, shallowest first, and each of them
// recomputes once, when its value is next read. A blocked section gathers several edits into
// one wave. The program checks its own counts and exits with 1 if a cell ran twice.
//
// It also writes the sheet's graph, laid out by depth, as the blocked section leaves it (edits
// waiting to be delivered), to lazy_sheet.dot in the directory given as its argument (the current
// one by default), and draws it into lazy_sheet.svg there when Graphviz's dot is installed. It
// prints the full path of each file it writes.

#include <orv/GraphWriter.h>
#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> wave;  // the cells told of a change, in the order they were told
int recomputations = 0;

}  // namespace

// Named, so that the graph shows the classes as sheet::InputCell and so on.
namespace sheet {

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

}  // namespace sheet

namespace {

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

// The path in single quotes for the shell, its own single quotes escaped.
std::string shellQuoted(const std::filesystem::path& path)
{
    std::string quoted = "'";
    for (const char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Writes the graph of `cells` to lazy_sheet.dot in `directory`, and its picture to
// lazy_sheet.svg when dot is on the PATH. False when a file could not be written.
bool writeGraphFiles(const std::filesystem::path& directory,
                     const std::vector<orv::GraphNode>& cells)
{
    // Named in full, so that the output says where the files are whatever the current directory.
    std::error_code error;
    const std::filesystem::path dotFile =
        std::filesystem::absolute(directory / "lazy_sheet.dot", error).lexically_normal();
    if (error) {
        std::cerr << "cannot name " << (directory / "lazy_sheet.dot").string() << ": "
                  << error.message() << '\n';
        return false;
    }
    // Left to right by depth: the inputs, then each formula after the cells it reads.
    orv::GraphOptions options;
    options.layout = orv::GraphLayout::ByDepth;
    std::ofstream out(dotFile);
    orv::writeGraph(out, cells, options);
    out.close();
    if (!out) {
        std::cerr << "cannot write " << dotFile.string() << '\n';
        return false;
    }
    std::cout << "  graph written to " << dotFile.string() << '\n' << std::flush;

    if (std::system("command -v dot >/dev/null 2>&1") != 0) {
        std::cout << "  no picture: Graphviz's dot is not installed\n";
        return true;
    }
    const std::filesystem::path svgFile = dotFile.parent_path() / "lazy_sheet.svg";
    const std::string command = "dot -Tsvg " + shellQuoted(dotFile) + " -o " + shellQuoted(svgFile);
    if (std::system(command.c_str()) != 0) {
        std::cerr << "dot could not draw " << dotFile.string() << '\n';
        return false;
    }
    std::cout << "  picture written to " << svgFile.string() << '\n';
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    using sheet::Display;
    using sheet::FormulaCell;
    using sheet::InputCell;
    const std::filesystem::path directory = argc > 1 ? argv[1] : ".";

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
    // Not delivered yet: net waits with two events and tax with one.
    ok = writeGraphFiles(directory, {{price, "price"},
                                     {quantity, "quantity"},
                                     {taxRate, "taxRate"},
                                     {net, "net"},
                                     {tax, "tax"},
                                     {gross, "gross"},
                                     {display, "display"}}) &&
         ok;
    orv::Notifier::unblockNotifications();
    ok = expectWave("the blocked section", {"net", "tax", "gross"}, 3) && ok;

    std::cout << "display shown " << display.waves << " times for 4 edits\n";
    return ok && display.waves == 2 ? 0 : 1;
}
