// typed_sheet - a sheet of typed cells: values, formulas whose inputs are found, and an effect
// that shows the result
//
// Input cells are orv::Value objects; formula cells are orv::Computed objects, each a lambda
// that reads other cells. Nobody lists a formula's inputs: they are the cells it reads, and a
// formula that takes another branch drops the cells it no longer reads. An orv::Effect shows
// the result after each wave; the formulas it reads run at most once a wave, after their
// inputs. An orv::Batch makes several edits one wave, and a cell that holds a number becomes
// a formula and a number again, its readers kept. The program checks its own counts and exits
// with 1 if a formula ran more often than it should.
//
// Then it fills a sheet of a thousand cells in one batch, and writes that sheet's graph, laid
// out by depth, to typed_sheet.dot in the directory given as its argument (the current one by
// default), and draws it into typed_sheet.svg there when Graphviz's dot is installed.

#include <orv/Computed.h>
#include <orv/Effect.h>
#include <orv/GraphWriter.h>
#include <orv/Notifier.h>
#include <orv/Value.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::map<std::string, int> runs;  // how often each formula ran since the last check

// A formula cell's function that counts and prints its runs.
template <class Function>
auto formula(const std::string& name, Function f)
{
    return [name, f] {
        ++runs[name];
        const double result = f();
        std::cout << "    run " << name << " = " << result << '\n';
        return result;
    };
}

bool expectRuns(const char* what, const std::map<std::string, int>& expected)
{
    const bool ok = runs == expected;
    if (!ok) {
        std::cerr << "unexpected runs after " << what << ':';
        for (const auto& [name, count] : runs)
            std::cerr << ' ' << name << ' ' << count;
        std::cerr << '\n';
    }
    runs.clear();
    std::cout << '\n';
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

// Writes the graph of `cells` to typed_sheet.dot in `directory`, laid out by depth, and its
// picture to typed_sheet.svg when dot is on the PATH. False when a file could not be written.
bool writeGraphFiles(const std::filesystem::path& directory,
                     const std::vector<orv::GraphNode>& cells)
{
    const std::filesystem::path dotFile = directory / "typed_sheet.dot";
    orv::GraphOptions options;
    options.layout = orv::GraphLayout::ByDepth;  // the thousand inputs make one grid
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
    const std::filesystem::path svgFile = directory / "typed_sheet.svg";
    const std::string command = "dot -Tsvg " + shellQuoted(dotFile) + " -o " + shellQuoted(svgFile);
    if (std::system(command.c_str()) != 0) {
        std::cerr << "dot could not draw " << dotFile.string() << '\n';
        return false;
    }
    std::cout << "  picture written to " << svgFile.string() << '\n';
    return true;
}

// A small sheet, edited step by step: what runs after each edit.
bool smallSheet()
{
    orv::Value<double> price(10);
    orv::Value<double> quantity(3);
    orv::Value<double> taxRate(0.2);
    orv::Value<bool> taxFree(false);
    // A cell that holds a number now, and a formula later.
    orv::Computed<double> discount([] { return 0.0; });
    orv::Computed<double> net(formula("net", [&] { return price.get() * quantity.get(); }));
    // Reads taxRate only while the sale is taxed: a tax-free sale does not depend on it.
    orv::Computed<double> tax(
        formula("tax", [&] { return taxFree.get() ? 0.0 : net.get() * taxRate.get(); }));
    orv::Computed<double> gross(
        formula("gross", [&] { return net.get() + tax.get() - discount.get(); }));

    std::cout << "a small sheet; the effect shows gross at once:\n";
    int shown = 0;
    orv::Effect show([&] {
        const double value = gross.get();  // first: the formulas' runs print
        ++shown;
        std::cout << "  show: gross = " << value << '\n';
    });
    bool ok = expectRuns("the first run", {{"net", 1}, {"tax", 1}, {"gross", 1}});

    std::cout << "edit price = 12:\n";
    price.set(12);
    ok = expectRuns("one edit", {{"net", 1}, {"tax", 1}, {"gross", 1}}) && ok;

    std::cout << "edit price, quantity and taxRate in one batch:\n";
    {
        orv::Batch batch;
        price.set(20);
        quantity.set(5);
        taxRate.set(0.25);
        std::cout << "  (three edits made, nothing run yet)\n";
    }  // one wave, here
    ok = expectRuns("the batch", {{"net", 1}, {"tax", 1}, {"gross", 1}}) && ok;

    std::cout << "make the sale tax-free, then change the tax rate:\n";
    taxFree.set(true);
    taxRate.set(0.5);  // no longer an input of tax: nothing runs, nothing is shown
    ok = expectRuns("tax-free", {{"tax", 1}, {"gross", 1}}) && ok;

    std::cout << "the discount cell holds 5, then the formula 10% of net, then 0 again:\n";
    discount.setValue(5);
    discount.setFunction(formula("discount", [&] { return net.get() * 0.1; }));
    std::cout << "  edit quantity = 6 (discount reads net now):\n";
    quantity.set(6);
    discount.setValue(0);
    ok = expectRuns("the discount's formulas", {{"net", 1}, {"discount", 2}, {"gross", 4}}) && ok;

    std::cout << "give discount a formula that reads gross, which reads discount:\n";
    try {
        discount.setFunction([&] { return gross.get() * 0.1; });
        std::cerr << "a formula that reads itself was taken\n";
        ok = false;
    } catch (const std::logic_error& error) {
        std::cout << "  refused (" << error.what() << ")\n  discount is still " << discount.get()
                  << "; trying the formula started gross, which stopped at"
                  << " discount: nothing is shown\n";
    }
    ok = expectRuns("the refused formula", {{"gross", 1}}) && ok;

    std::cout << "set quantity to what it is already:\n";
    quantity.set(6);  // no change, no wave
    ok = expectRuns("no change", {}) && ok;

    std::cout << "show ran " << shown << " times\n\n";
    return ok && shown == 8;
}

// A sheet of a thousand cells, its row and column sums and their totals, filled in one batch;
// its graph goes to typed_sheet.dot.
bool thousandCells(const std::filesystem::path& directory)
{
    constexpr std::size_t kRows = 25;
    constexpr std::size_t kColumns = 40;
    std::cout << "a sheet of " << kRows * kColumns << " cells (" << kRows << " rows, " << kColumns
              << " columns), a sum for each row and each column, and two totals:\n";
    std::vector<orv::Value<double>> cells(kRows * kColumns);
    const auto cell = [&](std::size_t row, std::size_t column) -> orv::Value<double>& {
        return cells[row * kColumns + column];
    };
    int sumRuns = 0;
    std::vector<std::unique_ptr<orv::Computed<double>>> rowSums;
    for (std::size_t row = 0; row < kRows; ++row)
        rowSums.push_back(std::make_unique<orv::Computed<double>>([&, row] {
            ++sumRuns;
            double sum = 0;
            for (std::size_t column = 0; column < kColumns; ++column)
                sum += cell(row, column).get();
            return sum;
        }));
    std::vector<std::unique_ptr<orv::Computed<double>>> columnSums;
    for (std::size_t column = 0; column < kColumns; ++column)
        columnSums.push_back(std::make_unique<orv::Computed<double>>([&, column] {
            ++sumRuns;
            double sum = 0;
            for (std::size_t row = 0; row < kRows; ++row)
                sum += cell(row, column).get();
            return sum;
        }));
    const auto totalOf = [](const std::vector<std::unique_ptr<orv::Computed<double>>>& sums) {
        double total = 0;
        for (const auto& sum : sums)
            total += sum->get();
        return total;
    };
    orv::Computed<double> byRows([&] { return totalOf(rowSums); });
    orv::Computed<double> byColumns([&] { return totalOf(columnSums); });
    int shown = 0;
    orv::Effect show([&] {
        ++shown;
        std::cout << "  show: total by rows " << byRows.get() << ", by columns " << byColumns.get()
                  << '\n';
    });
    bool ok = sumRuns == 65;

    std::cout << "fill every cell with its row number, in one batch:\n";
    sumRuns = 0;
    {
        orv::Batch batch;
        for (std::size_t row = 0; row < kRows; ++row)
            for (std::size_t column = 0; column < kColumns; ++column)
                cell(row, column).set(static_cast<double>(row + 1));
    }
    std::cout << "  " << sumRuns << " sums ran, each once\n";
    ok = ok && sumRuns == 65;

    std::cout << "edit one cell:\n";
    sumRuns = 0;
    cell(3, 7).set(100);
    std::cout << "  " << sumRuns << " sums ran: its row's and its column's\n";
    ok = ok && sumRuns == 2 && shown == 3;
    if (!ok)
        std::cerr << "unexpected runs in the sheet of a thousand cells\n";

    std::vector<orv::GraphNode> nodes;
    for (std::size_t row = 0; row < kRows; ++row)
        for (std::size_t column = 0; column < kColumns; ++column)
            nodes.emplace_back(cell(row, column),
                               "R" + std::to_string(row + 1) + "C" + std::to_string(column + 1));
    for (std::size_t row = 0; row < kRows; ++row)
        nodes.emplace_back(*rowSums[row], "row " + std::to_string(row + 1));
    for (std::size_t column = 0; column < kColumns; ++column)
        nodes.emplace_back(*columnSums[column], "column " + std::to_string(column + 1));
    nodes.emplace_back(byRows, "total by rows");
    nodes.emplace_back(byColumns, "total by columns");
    nodes.emplace_back(show, "show");
    return writeGraphFiles(directory, nodes) && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path directory = argc > 1 ? argv[1] : ".";
    const bool small = smallSheet();
    const bool large = thousandCells(directory);
    return small && large ? 0 : 1;
}
