// The module of the module tests: its objects over the application's, its observers of the
// application's objects, and the sets and blocked sections it makes on the application's
// request (see Module.h). Built as a module loaded with dlopen, as a shared library linked at
// build time and as a plugin carrying the static library, each with hidden and with default
// visibility.

#include "Module.h"

#include <orv/Computed.h>
#include <orv/FunctionObserver.h>
#include <orv/Notifier.h>
#include <orv/Value.h>

#include <memory>
#include <string>

namespace {

using orv::Computed;
using orv::Value;
using orv_modules::AppSide;
using orv_modules::ModuleSide;
using orv_modules::Snapshot;
using orv_modules::Target;
using orv_modules::Watch;
using orv_modules::Watches;

class TheModule final : public orv_modules::Module {
public:
    explicit TheModule(const AppSide& appSide) : app(appSide) {}

    const ModuleSide& objects() const override { return side; }

    Snapshot read() const override { return orv_modules::readAll(app, side); }

    void set(Target target, int value, const std::string& newText) override
    {
        orv_modules::setOne(app, side, target, value, newText);
    }

    void block() override { orv::Notifier::blockNotifications(); }
    void unblock() override { orv::Notifier::unblockNotifications(); }

    void observe() override
    {
        seesAppNumber = std::make_unique<orv::FunctionObserver>(
            std::initializer_list<orv::FunctionObserver::Source>{app.number}, [this] {
                ++appNumberWatch.calls;
                appNumberWatch.last = std::to_string(app.number.get());
            });
        seesAppOverModule = std::make_unique<orv::FunctionObserver>(
            std::initializer_list<orv::FunctionObserver::Source>{app.overModule}, [this] {
                ++appOverModuleWatch.calls;
                appOverModuleWatch.last = std::to_string(app.overModule.get());
            });
        seesOverApp = std::make_unique<orv::FunctionObserver>(
            std::initializer_list<orv::FunctionObserver::Source>{overApp}, [this] {
                ++overAppWatch.calls;
                overAppWatch.last = std::to_string(overApp.get());
            });
#if ORV_MODULES_EFFECTS
        effect = std::make_unique<orv::Effect>([this] {
            ++effectWatch.calls;
            effectWatch.last =
                std::to_string(app.overNumber.get()) + "," + std::to_string(number.get());
        });
#endif
    }

    Watches watches() const override
    {
        Watches seen;
        if (seesAppNumber)
            seen["module sees app.number"] = appNumberWatch;
        if (seesAppOverModule)
            seen["module sees app.overModule"] = appOverModuleWatch;
        if (seesOverApp)
            seen["module sees module.overApp"] = overAppWatch;
#if ORV_MODULES_EFFECTS
        if (effect)
            seen["module's effect on app.overNumber, module.number"] = effectWatch;
#endif
        return seen;
    }

private:
    AppSide app;
    // (Declared before the observers and the effect, which are destroyed first.)
    Value<int> number{orv_modules::kModuleNumberAtStart};
    Computed<int> overApp{[this] { return 2 * app.number.get() + 1; }};
    Computed<int> top{[this] { return app.overModule.get() + 10 * number.get(); }};
    Computed<std::string> text{
        [this] { return app.text.get() + ":" + std::to_string(app.overNumber.get()); }};
    Computed<int> lazy{[this] { return app.number.get() + number.get(); }};
    Computed<int> lazyTop{[this] { return app.lazy.get() + 1; }};
    ModuleSide side{number, overApp, top, text, lazy, lazyTop};

    Watch appNumberWatch;
    Watch appOverModuleWatch;
    std::unique_ptr<orv::FunctionObserver> seesAppNumber;
    std::unique_ptr<orv::FunctionObserver> seesAppOverModule;
    Watch overAppWatch;
    std::unique_ptr<orv::FunctionObserver> seesOverApp;
#if ORV_MODULES_EFFECTS
    Watch effectWatch;
    std::unique_ptr<orv::Effect> effect;
#endif
};

}  // namespace

extern "C" orv_modules::Module* orv_modules_open(const orv_modules::AppSide* app)
{
    return new TheModule(*app);
}
