// The contract between the application of the module tests and the module it loads or links:
// the typed objects each side owns and lends to the other, and what each side reads of them.
//
// The application owns
//   app.number       Value<int>
//   app.text         Value<std::string>
//   app.overModule   Computed<int>          3 * module.overApp + module.number
//   app.overNumber   Computed<int>          5 * module.number
//   app.lazy         Computed<int>          10 * module.lazy + 1
// and the module
//   module.number    Value<int>
//   module.overApp   Computed<int>          2 * app.number + 1
//   module.top       Computed<int>          app.overModule + 10 * module.number
//   module.text      Computed<std::string>  app.text + ":" + app.overNumber
//   module.lazy      Computed<int>          app.number + module.number
//   module.lazyTop   Computed<int>          app.lazy + 1
// so that chains cross the boundary up to three times: app.number -> module.overApp ->
// app.overModule -> module.top, observed, and app.number -> module.lazy -> app.lazy ->
// module.lazyTop, which nothing observes.
//
// Every function strictly increases with each of its inputs and every wave raises numbers or
// gives the text a new value, so that a wave that changes an input changes each value
// computed from it: an observer of a computed value is told in exactly the waves that change
// its value, whether the engine tells it of a changed input or of a changed value only.
//
// The helpers below sit in an unnamed namespace: each side runs its own copy, so that what
// the module reads or sets is read and set by the module's code.

#ifndef ORV_TESTS_MODULES_MODULE_H
#define ORV_TESTS_MODULES_MODULE_H

#include <orv/Computed.h>
#include <orv/Value.h>

#include <map>
#include <string>

#if __has_include(<orv/Effect.h>)
#include <orv/Effect.h>
#define ORV_MODULES_EFFECTS 1
#else
#define ORV_MODULES_EFFECTS 0
#endif

namespace orv_modules {

struct AppSide {
    orv::Value<int>& number;
    orv::Value<std::string>& text;
    orv::Computed<int>& overModule;
    orv::Computed<int>& overNumber;
    orv::Computed<int>& lazy;
};

struct ModuleSide {
    orv::Value<int>& number;
    orv::Computed<int>& overApp;
    orv::Computed<int>& top;
    orv::Computed<std::string>& text;
    orv::Computed<int>& lazy;
    orv::Computed<int>& lazyTop;
};

// What the module's value holds when it is made.
constexpr int kModuleNumberAtStart = 2;

// Every object, read with get() by one side: what it gave, as text, by the object's name
// ("app.number", "module.top", ...).
using Snapshot = std::map<std::string, std::string>;

// What an observer or an effect has seen: how often its function ran, and what it read the
// last time, as text (several values separated by commas).
struct Watch {
    int calls = 0;
    std::string last;
};
using Watches = std::map<std::string, Watch>;

// The values that a wave sets.
enum class Target { AppNumber, AppText, ModuleNumber };

// What the module offers the application.
class Module {
public:
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    // May throw, as the destructors of the objects it holds may.
    virtual ~Module() noexcept(false) = default;

    virtual const ModuleSide& objects() const = 0;
    // Every object, read by the module's code.
    virtual Snapshot read() const = 0;
    // A set made by the module's code, to its own value or to the application's.
    virtual void set(Target target, int number, const std::string& text) = 0;
    virtual void block() = 0;
    virtual void unblock() = 0;
    // Attaches the module's observers of the application's objects (and its effect).
    virtual void observe() = 0;
    // What the module's observers have seen, by name.
    virtual Watches watches() const = 0;
};

namespace {

inline Snapshot readAll(const AppSide& app, const ModuleSide& module)
{
    return {
        {"app.number", std::to_string(app.number.get())},
        {"app.text", app.text.get()},
        {"app.overModule", std::to_string(app.overModule.get())},
        {"app.overNumber", std::to_string(app.overNumber.get())},
        {"app.lazy", std::to_string(app.lazy.get())},
        {"module.number", std::to_string(module.number.get())},
        {"module.overApp", std::to_string(module.overApp.get())},
        {"module.top", std::to_string(module.top.get())},
        {"module.text", module.text.get()},
        {"module.lazy", std::to_string(module.lazy.get())},
        {"module.lazyTop", std::to_string(module.lazyTop.get())},
    };
}

inline void setOne(const AppSide& app, const ModuleSide& module, Target target, int number,
                   const std::string& text)
{
    switch (target) {
    case Target::AppNumber:
        app.number.set(number);
        break;
    case Target::AppText:
        app.text.set(text);
        break;
    case Target::ModuleNumber:
        module.number.set(number);
        break;
    }
}

}  // namespace

}  // namespace orv_modules

// The module's one entry point: makes the module's objects over the application's. The
// application destroys the module (with delete) before it destroys its own objects.
extern "C" __attribute__((visibility("default"))) orv_modules::Module*
orv_modules_open(const orv_modules::AppSide* app);

#endif  // ORV_TESTS_MODULES_MODULE_H
