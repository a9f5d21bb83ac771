// typed_sheet - a small sheet of typed cells: values, and formulas whose inputs are found
//
// Input cells are orv::Value objects; formula cells are orv::Computed objects, each a lambda
// that reads other cells. Nobody lists a formula's inputs: they are the cells it reads, and
// a formula that takes another branch drops the cells it no longer reads. A function
// observer prints what changed after each wave; reading the formulas there runs each one at
// most once, after its inputs. The program checks its own counts and exits with 1 if a
// formula ran more often than it should.
//
// It also writes the sheet's graph, as a blocked section leaves it (edits waiting to be
// delivered), to typed_sheet.dot in the directory given as its argument (the current one by
// default), and draws it into typed_sheet.svg there when Graphviz's dot is installed.

#include <orv/Computed.h>
#include <orv/FunctionObserver.h>
#include <orv/GraphWriter.h>
#include <orv/Notifier.h>
#include <orv/Value.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, int> runs;  // how often each formula ran in the last wave

// A formula cell that counts and prints its runs.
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
    if (!ok)
        std::cerr << "unexpected runs after " << what << '\n';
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

// Writes the graph of `cells` to typed_sheet.dot in `directory`, and its picture to
// typed_sheet.svg when dot is on the PATH. False when a file could not be written.
bool writeGraphFiles(const std::filesystem::path& directory,
                     const std::vector<orv::GraphNode>& cells)
{
    const std::filesystem::path dotFile = directory / "typed_sheet.dot";
    std::ofstream out(dotFile);
    orv::writeGraph(out, cells);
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

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path directory = argc > 1 ? argv[1] : ".";

    orv::Value<double> price(10);
    orv::Value<double> quantity(3);
    orv::Value<double> taxRate(0.2);
    orv::Value<bool> taxFree(false);
    orv::Computed<double> net(formula("net", [&] { return price.get() * quantity.get(); }));
    // Reads taxRate only while the sale is taxed: a tax-free sale does not depend on it.
    orv::Computed<double> tax(
        formula("tax", [&] { return taxFree.get() ? 0.0 : net.get() * taxRate.get(); }));
    orv::Computed<double> gross(formula("gross", [&] { return net.get() + tax.get(); }));

    // Prints the cells that changed since it last looked, after every wave that reaches them.
    // Attaching it runs each formula once, so that the formulas' inputs are known.
    std::cout << "first read:\n";
    std::map<std::string, double> shown;
    int waves = 0;
    orv::FunctionObserver report({net, tax, gross}, [&] {
        ++waves;
        const std::vector<std::pair<std::string, const orv::Computed<double>*>> cells = {
            {"net", &net}, {"tax", &tax}, {"gross", &gross}};
        for (const auto& [name, cell] : cells) {
            const double now = cell->get();
            if (shown.count(name) == 0 || shown[name] != now)
                std::cout << "  " << name << ": " << shown[name] << " -> " << now << '\n';
            shown[name] = now;
        }
    });

    for (const auto& [name, cell] : {std::pair{"net", &net}, {"tax", &tax}, {"gross", &gross}})
        shown[name] = cell->get();
    std::cout << "  gross = " << shown["gross"] << '\n';
    bool ok = expectRuns("the first read", {{"net", 1}, {"tax", 1}, {"gross", 1}});

    std::cout << "edit price = 12:\n";
    price.set(12);
    ok = expectRuns("one edit", {{"net", 1}, {"tax", 1}, {"gross", 1}}) && ok;

    std::cout << "edit price, quantity and taxRate in one blocked section:\n";
    orv::Notifier::blockNotifications();
    price.set(20);
    quantity.set(5);
    taxRate.set(0.25);
    // Not delivered yet: net and tax wait with their events.
    ok = writeGraphFiles(directory, {{price, "price"},
                                     {quantity, "quantity"},
                                     {taxRate, "taxRate"},
                                     {taxFree, "taxFree"},
                                     {net, "net"},
                                     {tax, "tax"},
                                     {gross, "gross"},
                                     {report, "report"}}) &&
         ok;
    orv::Notifier::unblockNotifications();
    ok = expectRuns("the blocked section", {{"net", 1}, {"tax", 1}, {"gross", 1}}) && ok;

    std::cout << "make the sale tax-free, then change the tax rate:\n";
    taxFree.set(true);
    taxRate.set(0.5);  // no longer an input of tax: nothing runs, nothing is reported
    ok = expectRuns("tax-free", {{"tax", 1}, {"gross", 1}}) && ok;

    std::cout << "set quantity to what it is already:\n";
    quantity.set(5);  // no change, no wave
    ok = expectRuns("no change", {}) && ok;

    std::cout << "report ran " << waves << " times for 7 sets\n";
    return ok && waves == 3 ? 0 : 1;
}
