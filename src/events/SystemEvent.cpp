// SystemEvent.cpp - the out-of-line parts of the system event classes

#include <orv/SystemEvent.h>

namespace orv {

// Holds the system event classes' out-of-line destructors and KeyEvent's constructor, and clones
// key and resize events through their copy constructors.
SystemEvent::~SystemEvent() = default;
InputEvent::~InputEvent() = default;

KeyEvent::KeyEvent(Action action, Key key, std::uint32_t modifiers, const std::string& text)
        : InputEvent(modifiers), keyAction(action), keyCode(key), keyText(text)
{}

KeyEvent::~KeyEvent() = default;

// The copy comes from new as a raw pointer, so the caller must take ownership.
Cloneable* KeyEvent::doClone() const
{
    return new KeyEvent(*this);
}

ResizeEvent::~ResizeEvent() = default;

Cloneable* ResizeEvent::doClone() const
{
    return new ResizeEvent(*this);
}

SystemEventHandler::~SystemEventHandler() = default;

}  // namespace orv
