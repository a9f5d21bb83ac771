// The application of the module tests: typed values, computed values, observers and effects
// owned on both sides of a module boundary, each side reading, setting, computing from and
// observing the other's (the objects are listed in Module.h). Every read must give what the
// functions give, and every observer must be told exactly once in each wave that changes what
// it observes.
//
// Built with ORV_MODULES_LINKED, the program calls the entry point of the module it was linked
// with; otherwise it loads the module named on its command line with dlopen:
//     orv_modules_loader <module.so> [GoogleTest options]

#include "Module.h"

#include <orv/Computed.h>
#include <orv/FunctionObserver.h>
#include <orv/Notifier.h>
#include <orv/Value.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef ORV_MODULES_LINKED
#include <dlfcn.h>
#endif

namespace {

using orv::Computed;
using orv::FunctionObserver;
using orv::Value;
using orv_modules::AppSide;
using orv_modules::ModuleSide;
using orv_modules::Snapshot;
using orv_modules::Target;
using orv_modules::Watch;
using orv_modules::Watches;

#ifndef ORV_MODULES_LINKED
std::string modulePath;  // from the command line
#endif

// The module, loaded (or linked) and opened over the application's objects.
class Loaded {
public:
    explicit Loaded(const AppSide& app)
    {
#ifdef ORV_MODULES_LINKED
        module = orv_modules_open(&app);
#else
        if (modulePath.empty())
            throw std::runtime_error("no module given on the command line");
        handle = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error(dlerror());
        using Open = orv_modules::Module* (*)(const AppSide*);
        const auto open = reinterpret_cast<Open>(dlsym(handle, "orv_modules_open"));
        if (open == nullptr) {
            const std::string error = dlerror();
            dlclose(handle);
            throw std::runtime_error(error);
        }
        module = open(&app);
#endif
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    ~Loaded()
    {
        destroyModule();
        unload();
    }

    orv_modules::Module& operator*() const
    {
        return *module;
    }
    orv_modules::Module* operator->() const
    {
        return module;
    }

    // The module's objects go, its observers first.
    void destroyModule()
    {
        delete module;
        module = nullptr;
    }

    // Its code goes too (when it was loaded).
    void unload()
    {
#ifndef ORV_MODULES_LINKED
        if (handle != nullptr)
            dlclose(handle);
        handle = nullptr;
#endif
    }

private:
    orv_modules::Module* module = nullptr;
#ifndef ORV_MODULES_LINKED
    void* handle = nullptr;
#endif
};

enum class Side { App, Module };

struct Write {
    Side by;
    Target target;
    int number;
    const char* text;
};

constexpr int kAppNumberAtStart = 1;
constexpr const char* kAppTextAtStart = "one";

// The numbers and the text that the waves set; every other value follows from them.
struct Model {
    int appNumber = kAppNumberAtStart;
    std::string appText = kAppTextAtStart;
    int moduleNumber = orv_modules::kModuleNumberAtStart;

    void apply(const Write& write)
    {
        switch (write.target) {
        case Target::AppNumber:
            appNumber = write.number;
            break;
        case Target::AppText:
            appText = write.text;
            break;
        case Target::ModuleNumber:
            moduleNumber = write.number;
            break;
        }
    }

    // What every read must give.
    Snapshot expected() const
    {
        const int moduleOverApp = 2 * appNumber + 1;
        const int appOverModule = 3 * moduleOverApp + moduleNumber;
        const int appOverNumber = 5 * moduleNumber;
        const int moduleLazy = appNumber + moduleNumber;
        const int appLazy = 10 * moduleLazy + 1;
        return {
            {"app.number", std::to_string(appNumber)},
            {"app.text", appText},
            {"app.overModule", std::to_string(appOverModule)},
            {"app.overNumber", std::to_string(appOverNumber)},
            {"app.lazy", std::to_string(appLazy)},
            {"module.number", std::to_string(moduleNumber)},
            {"module.overApp", std::to_string(moduleOverApp)},
            {"module.top", std::to_string(appOverModule + 10 * moduleNumber)},
            {"module.text", appText + ":" + std::to_string(appOverNumber)},
            {"module.lazy", std::to_string(moduleLazy)},
            {"module.lazyTop", std::to_string(appLazy + 1)},
        };
    }
};

// What differs between two maps from names to text: "name: got, expected" for each, or
// nothing when they are equal.
std::string differences(const std::map<std::string, std::string>& expected,
                        const std::map<std::string, std::string>& got)
{
    std::string out;
    auto note = [&](const std::string& name, const std::string& was, const std::string& should) {
        out += "\n    " + name + ": " + was + ", expected " + should;
    };
    for (const auto& [name, value] : expected) {
        const auto found = got.find(name);
        if (found == got.end())
            note(name, "missing", value);
        else if (found->second != value)
            note(name, found->second, value);
    }
    for (const auto& [name, value] : got)
        if (expected.count(name) == 0)
            note(name, value, "nothing");
    return out;
}

std::map<std::string, std::string> asText(const Watches& watches)
{
    std::map<std::string, std::string> text;
    for (const auto& [name, w] : watches)
        text[name] = "called " + std::to_string(w.calls) + " times, last read " +
                     (w.last.empty() ? "nothing" : w.last);
    return text;
}

// A wave: the writes, made one after the other by the side named in each. Several writes make
// one wave inside blocked sections, opened before the writes by the sides in `blocks` and
// closed after them by those in `unblocks`, in that order.
struct Wave {
    const char* what;
    std::vector<Write> writes;
    std::vector<Side> blocks;
    std::vector<Side> unblocks;
};

constexpr Side App = Side::App;
constexpr Side Mod = Side::Module;

const Wave kWaves[] = {
    {"the application sets its value", {{App, Target::AppNumber, 4, ""}}, {}, {}},
    {"the module sets its value", {{Mod, Target::ModuleNumber, 5, ""}}, {}, {}},
    {"the application sets the module's value", {{App, Target::ModuleNumber, 6, ""}}, {}, {}},
    {"the module sets the application's value", {{Mod, Target::AppNumber, 7, ""}}, {}, {}},
    {"the module sets the application's text", {{Mod, Target::AppText, 0, "two"}}, {}, {}},
    {"blocked by the application, released by the module",
     {{App, Target::AppNumber, 8, ""},
      {Mod, Target::ModuleNumber, 9, ""},
      {App, Target::AppText, 0, "three"}},
     {App},
     {Mod}},
    {"blocked by the module, released by the application",
     {{Mod, Target::AppNumber, 10, ""}, {App, Target::ModuleNumber, 11, ""}},
     {Mod},
     {App}},
    {"both sides set the application's value in one wave",
     {{App, Target::AppNumber, 12, ""}, {Mod, Target::AppNumber, 14, ""}},
     {App},
     {App}},
    {"blocked on both sides, released by the module last",
     {{App, Target::ModuleNumber, 15, ""}, {Mod, Target::AppText, 0, "four"}},
     {App, Mod},
     {App, Mod}},
    {"blocked on both sides, released by the application last",
     {{Mod, Target::AppNumber, 16, ""}},
     {Mod, App},
     {Mod, App}},
    {"sets to the values held change nothing",
     {{App, Target::AppNumber, 16, ""},
      {Mod, Target::ModuleNumber, 15, ""},
      {Mod, Target::AppText, 0, "four"}},
     {App},
     {Mod}},
    {"a single set to the value held changes nothing", {{Mod, Target::AppNumber, 16, ""}}, {}, {}},
};

// An observer or an effect, by the name its side gives it, and the objects it reads.
struct Observed {
    const char* name;
    std::vector<const char*> reads;
    bool effect;  // runs once when made, and once after each wave that changes what it reads

    std::string seen(const Snapshot& s) const
    {
        std::string text;
        for (const char* object : reads)
            text += (text.empty() ? "" : ",") + s.at(object);
        return text;
    }
};

const Observed kObserved[] = {
    {"app sees module.number", {"module.number"}, false},
    {"app sees module.top", {"module.top"}, false},
    {"app sees module.text", {"module.text"}, false},
    {"app sees app.overNumber", {"app.overNumber"}, false},
    {"module sees module.overApp", {"module.overApp"}, false},
    {"module sees app.number", {"app.number"}, false},
    {"module sees app.overModule", {"app.overModule"}, false},
#if ORV_MODULES_EFFECTS
    {"app's effect on module.top", {"module.top"}, true},
    {"module's effect on app.overNumber, module.number", {"app.overNumber", "module.number"}, true},
#endif
};

// The application's objects; apart from the fixture, as their destructors may throw.
struct Application {
    Value<int> number{kAppNumberAtStart};
    Value<std::string> text{kAppTextAtStart};
    const ModuleSide* module = nullptr;  // the module's objects, once it is open
    Computed<int> overModule{[this] { return 3 * module->overApp.get() + module->number.get(); }};
    Computed<int> overNumber{[this] { return 5 * module->number.get(); }};
    Computed<int> lazy{[this] { return 10 * module->lazy.get() + 1; }};
    AppSide side{number, text, overModule, overNumber, lazy};
};

class TypedModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        loaded = std::make_unique<Loaded>(app);
        module = &(*loaded)->objects();
    }

    // Attaches the observers (and effects) of both sides.
    void observe()
    {
        observers.push_back(std::make_unique<FunctionObserver>(
            std::initializer_list<FunctionObserver::Source>{module->number}, [this] {
                Watch& w = appWatches["app sees module.number"];
                ++w.calls;
                w.last = std::to_string(module->number.get());
            }));
        observers.push_back(std::make_unique<FunctionObserver>(
            std::initializer_list<FunctionObserver::Source>{module->top}, [this] {
                Watch& w = appWatches["app sees module.top"];
                ++w.calls;
                w.last = std::to_string(module->top.get());
            }));
        observers.push_back(std::make_unique<FunctionObserver>(
            std::initializer_list<FunctionObserver::Source>{module->text}, [this] {
                Watch& w = appWatches["app sees module.text"];
                ++w.calls;
                w.last = module->text.get();
            }));
        observers.push_back(std::make_unique<FunctionObserver>(
            std::initializer_list<FunctionObserver::Source>{a.overNumber}, [this] {
                Watch& w = appWatches["app sees app.overNumber"];
                ++w.calls;
                w.last = std::to_string(a.overNumber.get());
            }));
        for (const char* name : {"app sees module.number", "app sees module.top",
                                 "app sees module.text", "app sees app.overNumber"})
            appWatches.emplace(name, Watch{});
#if ORV_MODULES_EFFECTS
        appWatches.emplace("app's effect on module.top", Watch{});
        effect = std::make_unique<orv::Effect>([this] {
            Watch& w = appWatches["app's effect on module.top"];
            ++w.calls;
            w.last = std::to_string(module->top.get());
        });
#endif
        (*loaded)->observe();
    }

    Watches watches() const
    {
        Watches all = appWatches;
        for (const auto& [name, watch] : (*loaded)->watches())
            all[name] = watch;
        return all;
    }

    // What the observers must have seen when the model stands where it does now.
    static Watches expectedAtStart(const Model& model)
    {
        Watches expected;
        for (const Observed& o : kObserved)
            expected[o.name] = o.effect ? Watch{1, o.seen(model.expected())} : Watch{};
        return expected;
    }
    // Counted from what the observers have seen before the wave, so that a wave's mistake is
    // reported in that wave alone.
    static void countWave(Watches& expected, const Model& before, const Model& after)
    {
        for (const Observed& o : kObserved) {
            const std::string now = o.seen(after.expected());
            if (o.seen(before.expected()) != now) {
                ++expected[o.name].calls;
                expected[o.name].last = now;
            }
        }
    }

    void block(Side side)
    {
        if (side == App)
            orv::Notifier::blockNotifications();
        else
            (*loaded)->block();
    }
    void unblock(Side side)
    {
        if (side == App)
            orv::Notifier::unblockNotifications();
        else
            (*loaded)->unblock();
    }
    void write(const Write& w)
    {
        if (w.by == App)
            orv_modules::setOne(app, *module, w.target, w.number, w.text);
        else
            (*loaded)->set(w.target, w.number, w.text);
    }

    // Both sides read everything; `moduleFirst` says who reads first, as a read brings values
    // up to date for the reads after it.
    void expectReads(const Model& model, bool moduleFirst, const char* when)
    {
        const Snapshot expected = model.expected();
        auto byModule = [&] {
            expectSame(expected, (*loaded)->read(), "read by the module", when);
        };
        if (moduleFirst)
            byModule();
        expectSame(expected, orv_modules::readAll(app, *module), "read by the application", when);
        if (!moduleFirst)
            byModule();
    }

    void expectWatches(const Watches& expected, const char* when)
    {
        expectSame(asText(expected), asText(watches()), "observers", when);
    }

    static void expectSame(const std::map<std::string, std::string>& expected,
                           const std::map<std::string, std::string>& got, const char* what,
                           const char* when)
    {
        const std::string wrong = differences(expected, got);
        EXPECT_TRUE(wrong.empty()) << what << ", " << when << ":" << wrong;
    }

    // Runs every wave of kWaves, checking the reads and (when observed) the observers.
    void runWaves(bool observed)
    {
        Model model;
        expectReads(model, true, "at the start");
        expectWatches(observed ? expectedAtStart(model) : Watches{}, "at the start");

        bool moduleFirst = false;
        for (const Wave& wave : kWaves) {
            SCOPED_TRACE(wave.what);
            ASSERT_TRUE(wave.writes.size() == 1 || !wave.blocks.empty());
            ASSERT_EQ(wave.blocks.size(), wave.unblocks.size());
            const Model before = model;
            Watches expected = watches();
            for (Side side : wave.blocks)
                block(side);
            for (const Write& w : wave.writes) {
                write(w);
                model.apply(w);
            }
            if (!wave.blocks.empty()) {
                // Inside the blocked section every read is already right, and nobody is told.
                expectReads(model, moduleFirst, "inside the blocked section");
                for (std::size_t i = 0; i < wave.unblocks.size(); ++i) {
                    expectWatches(expected, "before the last unblock");
                    unblock(wave.unblocks[i]);
                }
            }
            if (observed)
                countWave(expected, before, model);
            expectWatches(expected, "after the wave");
            const Watches afterWave = watches();
            expectReads(model, !moduleFirst, "after the wave");
            expectWatches(afterWave, "told by the reads after the wave");
            moduleFirst = !moduleFirst;
        }
    }

    std::unique_ptr<Application> application = std::make_unique<Application>();
    Application& a = *application;
    const AppSide& app = a.side;
    const ModuleSide*& module = a.module;

    // Destroyed before the application's objects (the module's objects over them first), and
    // after the application's observers of the module's objects.
    std::unique_ptr<Loaded> loaded;
    Watches appWatches;
    std::vector<std::unique_ptr<FunctionObserver>> observers;
#if ORV_MODULES_EFFECTS
    std::unique_ptr<orv::Effect> effect;
#endif
};

// Nothing observes: every computed value is brought up to date by the reads alone.
TEST_F(TypedModules, ReadsAcrossTheBoundary)
{
    runWaves(false);
}

// Observers and effects on both sides, of values and computed values of the other side.
TEST_F(TypedModules, ObserversAreToldOncePerWave)
{
    observe();
    runWaves(true);
}

// The module's objects go while the application's computed values still depend on them and
// the module's observers and computed values still watch the application's; then its code
// goes. The application's own values keep working, and nothing reaches what the module freed.
TEST_F(TypedModules, TheModuleGoesFirst)
{
    observe();
    Model model;
    const Write first{Mod, Target::AppNumber, 3, ""};
    write(first);
    model.apply(first);
    expectReads(model, true, "before the module goes");

    // The application lets go of its observers of the module's objects first.
#if ORV_MODULES_EFFECTS
    effect.reset();
#endif
    observers.clear();
    int told = 0;
    int seen = 0;
    const FunctionObserver own({a.number}, [&] {
        ++told;
        seen = a.number.get();
    });
    loaded->destroyModule();
    a.number.set(20);
    EXPECT_EQ(1, told);
    EXPECT_EQ(20, seen);
    a.text.set("after");

    loaded->unload();
    orv::Notifier::blockNotifications();
    a.number.set(21);
    a.text.set("unloaded");
    orv::Notifier::unblockNotifications();
    EXPECT_EQ(2, told);
    EXPECT_EQ(21, a.number.get());
    EXPECT_EQ("unloaded", a.text.get());
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifndef ORV_MODULES_LINKED
    if (argc == 2)
        modulePath = argv[1];
#endif
    return RUN_ALL_TESTS();
}
