// key_events - queue copies of input events and hand them to a handler that prints them
//
// A window system's adapter builds KeyEvent and ResizeEvent values and keeps copies of them
// in a queue through pointers to SystemEvent; clone() keeps each copy's class. A handler then
// takes them one by one and prints them with the library's key and modifier names.

#include <orv/Key.h>
#include <orv/SystemEvent.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using EventQueue = std::vector<std::unique_ptr<orv::SystemEvent>>;

void post(EventQueue& queue, const orv::SystemEvent& event)
{
    std::unique_ptr<orv::Cloneable> copy = event.clone();
    queue.emplace_back(dynamic_cast<orv::SystemEvent*>(copy.release()));
}

const char* actionName(orv::KeyEvent::Action action)
{
    switch (action) {
    case orv::KeyEvent::Press:
        return "Press";
    case orv::KeyEvent::Release:
        return "Release";
    case orv::KeyEvent::Repeat:
        return "Repeat";
    }
    return "Action?";
}

// Prints key and resize events; reports any other event as not handled.
class PrintingHandler : public orv::SystemEventHandler {
public:
    bool handleEvent(const orv::SystemEvent& event) override
    {
        if (const auto* key = dynamic_cast<const orv::KeyEvent*>(&event)) {
            const std::string modifiers = orv::keyboardModifierNames(key->modifiers());
            std::printf("%s %s%s%s, text \"%s\"\n", actionName(key->action()), modifiers.c_str(),
                        modifiers.empty() ? "" : " + ", orv::keyName(key->key()).c_str(),
                        key->text().c_str());
            return true;
        }
        if (const auto* resize = dynamic_cast<const orv::ResizeEvent*>(&event)) {
            std::printf("Resize to %d x %d\n", resize->size()[0], resize->size()[1]);
            return true;
        }
        return false;
    }
};

}  // namespace

int main()
{
    EventQueue queue;
    {
        // The originals go out of scope here; the queue holds independent copies.
        const orv::KeyEvent shiftControlA(orv::KeyEvent::Press, orv::Key::A,
                                          orv::ShiftModifier | orv::ControlModifier, "A");
        post(queue, shiftControlA);
        post(queue,
             orv::KeyEvent(orv::KeyEvent::Repeat, orv::Key::Digit7, orv::KeypadModifier, "7"));
        post(queue, orv::KeyEvent(orv::KeyEvent::Release, orv::Key::Escape, 0, ""));
        post(queue, orv::KeyEvent(orv::KeyEvent::Press, orv::Key::F35,
                                  orv::AltModifier | orv::MetaModifier | 0x100U, ""));
        post(queue, orv::ResizeEvent(orv::Vector<2, int>{640, 480}));
    }

    PrintingHandler handler;
    int handled = 0;
    for (const auto& event : queue)
        handled += handler.handleEvent(*event) ? 1 : 0;
    std::printf("%d of %zu events handled; a key code outside the list is %s\n", handled,
                queue.size(), orv::keyName(static_cast<orv::Key>(400)).c_str());
    return handled == static_cast<int>(queue.size()) ? 0 : 1;
}
