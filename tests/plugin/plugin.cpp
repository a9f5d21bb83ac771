// A plugin built on the static orv_util: two input cells and a lazy sum over them, changed
// in one blocked section, and the MD5 of the text it reports. The host calls
// sheet_plugin_run() through dlsym.

#include <orv/LazyObject.h>
#include <orv/MD5.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

class Input : public orv::Observable {
public:
    void set(int v)
    {
        current = v;
        notifyObservers();
    }
    int value() const { return current; }

private:
    int current = 0;
};

class Sum : public orv::LazyObject {
public:
    Sum(const Input& x, const Input& y) : a(x), b(y)
    {
        a.addObserver(*this);
        b.addObserver(*this);
    }
    int value() const
    {
        updateNow();
        return total;
    }
    mutable int recomputations = 0;

protected:
    void delayedUpdate() const override
    {
        total = a.value() + b.value();
        ++recomputations;
    }

private:
    const Input& a;
    const Input& b;
    mutable int total = 0;
};

}  // namespace

// Writes "sum=<x + y> recomputations=<n> md5=<digest of that text>" into `out` (at most `size`
// bytes with the terminating NUL); 0 on success, 1 if anything failed.
extern "C" __attribute__((visibility("default"))) int sheet_plugin_run(int x, int y, char* out,
                                                                       std::size_t size)
{
    try {
        Input left;
        Input right;
        const Sum sum(left, right);
        orv::Notifier::blockNotifications();
        left.set(x);
        right.set(y);
        orv::Notifier::unblockNotifications();
        const int total = sum.value();  // read first: it is what recomputes
        const std::string text = "sum=" + std::to_string(total) +
                                 " recomputations=" + std::to_string(sum.recomputations);
        const std::string line = text + " md5=" + orv::MD5(text).hexdigest();
        if (line.size() >= size)
            return 1;
        std::memcpy(out, line.c_str(), line.size() + 1);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sheet_plugin: %s\n", error.what());
        return 1;
    }
}
