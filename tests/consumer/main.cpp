// An application outside the library's tree, built against the installed package: it uses
// one piece of every subsystem, so a symbol the package fails to export shows up as a link
// error, and the library's exceptions cross the boundary as std::logic_error.

#include <orv/Cloneable.h>
#include <orv/FunctionObserver.h>
#include <orv/GraphWriter.h>
#include <orv/Key.h>
#include <orv/LazyObject.h>
#include <orv/MD5.h>
#include <orv/Notifier.h>
#include <orv/Observable.h>
#include <orv/PropertyList.h>
#include <orv/SystemEvent.h>
#include <orv/TypeInfo.h>
#include <orv/Version.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

namespace {

int failures = 0;

// A failed check is counted and does not stop the run, so one run reports every failure. The count
// decides the exit status at the end of main().
void expect(bool ok, const char* what)
{
    if (!ok) {
        std::printf("consumer: FAILED %s\n", what);
        ++failures;
    }
}

class Note : public orv::Cloneable {
public:
    explicit Note(std::string t) : text(std::move(t)) {}
    const std::string text;

protected:
    // The copy is always a plain Note, even when a derived class inherits this override.
    Note* doClone() const override { return new Note(*this); }
};

// Adds no doClone() of its own, so cloning a Reminder produces a Note, and clone() must refuse
// that copy.
class Reminder : public Note {
public:
    using Note::Note;
};

class Input : public orv::Observable {
public:
    void set(int v)
    {
        // The value is stored before the observers are told, so one that reads value() during the
        // notification gets the new number. Setting an equal value notifies too.
        current = v;
        notifyObservers();
    }
    int value() const { return current; }

private:
    int current = 0;
};

// Caches twice the input. The cache and the counter are mutable because value() and
// delayedUpdate() are const.
class Twice : public orv::LazyObject {
public:
    explicit Twice(const Input& in) : input(in) { input.addObserver(*this); }
    int value() const
    {
        updateNow();
        return result;
    }
    mutable int recomputations = 0;

protected:
    void delayedUpdate() const override
    {
        result = 2 * input.value();
        ++recomputations;
    }

private:
    // Held by reference, so the Input must outlive this object; main() declares it first for that
    // reason.
    const Input& input;
    mutable int result = 0;
};

}  // namespace

int main()
{
    const Note note("hello");
    const std::unique_ptr<orv::Cloneable> copy = note.clone();
    const orv::Cloneable& made = *copy;
    expect(orv::TypeInfo(typeid(made)) == typeid(Note), "clone keeps the class");
    try {
        (void)Reminder("later").clone();
        expect(false, "a wrong copy is rejected");
    } catch (const std::logic_error& error) {
        std::printf("consumer: a wrong copy is refused, as expected: %s\n", error.what());
    }

    Input input;
    Twice twice(input);
    // Nothing reads twice between the two sets, so the value 1 is never doubled: the single
    // recomputation sees 21 and gives 42.
    orv::Notifier::blockNotifications();
    input.set(1);
    input.set(21);
    orv::Notifier::unblockNotifications();
    expect(twice.value() == 42 && twice.recomputations == 1, "one wave, one recomputation");

    int told = 0;
    {
        // The observer lives only in this block. It counts the set to 2, and the later set to 3
        // must leave told at 1.
        const orv::FunctionObserver counter({input}, [&told] { ++told; });
        input.set(2);
        std::ostringstream dot;
        orv::writeGraph(dot, {{input, "input"}});
        expect(dot.str().find("digraph") != std::string::npos, "the graph in DOT");
    }
    input.set(3);
    expect(told == 1, "a function observer, told while it lives");

    const orv::KeyEvent press(orv::KeyEvent::Press, orv::Key::A, orv::ShiftModifier, "A");
    expect(orv::keyName(press.key()) == "A", "key names");
    expect(orv::keyboardModifierNames(press.modifiers()) == "Shift", "modifier names");

    orv::PropertyList properties;
    properties.addProperty("width", 640);
    properties.addProperty("zoom", 0.1);
    std::ostringstream printed;
    properties.print(printed, 1);
    expect(printed.str() == " width = 640\n zoom = 0.1\n", "property lists");

    expect(orv::MD5("abc").hexdigest() == "900150983cd24fb0d6963f7d28e17f72", "MD5");

    std::printf("consumer: orv_util %s, built against %s\n", orv::libraryVersionString(),
                ORV_UTIL_VERSION_STRING);
    // Compares the number returned by the linked library with the macro compiled into this
    // program, so headers and library from different builds are noticed.
    expect(orv::libraryVersion() == ORV_UTIL_VERSION, "the library has the headers' version");

    std::puts(failures == 0 ? "consumer: ok" : "consumer: failed");
    return failures == 0 ? 0 : 1;
}
