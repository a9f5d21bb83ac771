// Objects of static storage duration that outlive the scheduler: they are made before its
// first use, so the scheduler is destroyed first at exit, with their events still pending.
// Their destructors must touch nothing it freed (run under ASan and memcheck); the program
// fails by crashing or by a sanitizer report, and succeeds by exiting with 0.

#include <orv/LazyObject.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/Observer.h>

#include <cstdio>

namespace {

class Model : public orv::Observable {
public:
    void change() const { notifyObservers(); }
};

class View : public orv::Observer {
public:
    int updates = 0;

protected:
    using orv::Observer::update;
    void update() override { ++updates; }
    void observableDestroyed(const orv::Observable&) override {}
};

class Cell : public orv::LazyObject {
public:
    using orv::Observable::addObserver;
    void watch(const orv::Observable& input) { input.addObserver(*this); }

protected:
    void observableDestroyed(const orv::Observable&) override {}
};

// Destroyed in the reverse order: the cell first (queued, with a dependent), then the second
// model before its view (which it tells), then the first view before its model.
Model firstModel;
View firstView;
View secondView;
Model secondModel;
Cell cell;

}  // namespace

int main()
{
    firstModel.addObserver(firstView);
    secondModel.addObserver(secondView);
    cell.watch(firstModel);
    cell.addObserver(secondView);

    firstModel.change();  // the scheduler's first use: it is made now, after all of them
    if (firstView.updates != 1 || secondView.updates != 1) {
        std::fputs("the first change was not delivered\n", stderr);
        return 1;
    }

    orv::Notifier::blockNotifications();  // left in force: everything stays pending at exit
    firstModel.change();
    secondModel.change();
    return 0;
}
