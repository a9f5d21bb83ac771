// orv/SystemEvent.h - cloneable value objects for key actions and size changes
//
// SystemEvent is the abstract root of the input that a host system delivers to an
// application; InputEvent adds the modifier set that every input event carries; KeyEvent and
// ResizeEvent are the concrete events. They are small values: copied, assigned and cloned
// polymorphically through Cloneable::clone(). The library never creates or delivers one; an
// application builds them and hands them to its SystemEventHandler objects:
//
//     orv::KeyEvent press(orv::KeyEvent::Press, orv::Key::A, orv::ShiftModifier, "A");
//     std::unique_ptr<orv::Cloneable> copy = press.clone();   // a KeyEvent
//     handler.handleEvent(press);
//
// Assignment is not virtual: through a SystemEvent& it copies nothing, through an
// InputEvent& only the modifier set. A class derived from KeyEvent or ResizeEvent needs its
// own doClone(), or clone() rejects the copy of the parent's class.

#ifndef ORV_SYSTEMEVENT_H
#define ORV_SYSTEMEVENT_H

#include <orv/Cloneable.h>
#include <orv/Export.h>
#include <orv/Key.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orv {

/// A fixed number of components of one type, held in order and nothing else.
///
/// An aggregate: `Vector<2, int> size{640, 480};`. Copied component by component; no
/// virtual operations, so `sizeof(Vector<2, int>) == 2 * sizeof(int)`.
template <std::size_t N, class T>
struct Vector {
    static_assert(N > 0, "a Vector has at least one component");

    /// Component `index`. Throws std::out_of_range when `index >= N`.
    constexpr T& operator[](std::size_t index)
    {
        if (index >= N)
            throw std::out_of_range("Vector::operator[]: index out of range");
        return components[index];
    }

    /// Component `index`. Throws std::out_of_range when `index >= N`.
    constexpr const T& operator[](std::size_t index) const
    {
        if (index >= N)
            throw std::out_of_range("Vector::operator[]: index out of range");
        return components[index];
    }

    /// The components, in order; public, so that a Vector is an aggregate.
    T components[N];
};

/// True when every component of `a` equals the one at the same place in `b`.
template <std::size_t N, class T>
constexpr bool operator==(const Vector<N, T>& a, const Vector<N, T>& b)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (!(a.components[i] == b.components[i]))
            return false;
    }
    return true;
}

/// The negation of `a == b`.
template <std::size_t N, class T>
constexpr bool operator!=(const Vector<N, T>& a, const Vector<N, T>& b)
{
    return !(a == b);
}

/// The abstract root of the events a host system delivers; it holds nothing.
///
/// Its only base, Cloneable, is inherited virtually, so an application class that also
/// derives from another Cloneable root holds one Cloneable part. Assigning through a
/// reference to this class copies nothing.
class ORV_EXPORT SystemEvent : public virtual Cloneable {
public:
    SystemEvent() noexcept = default;
    /// Copies nothing: the root has no state.
    SystemEvent(const SystemEvent&) noexcept = default;
    /// Copies nothing: the root has no state.
    SystemEvent& operator=(const SystemEvent&) noexcept = default;
    ~SystemEvent() override = 0;
};

/// The abstract base of input events: it carries the modifier set.
///
/// The set is stored exactly as given, bits without a name (see Modifier) included. Only a
/// derived class can build one; assigning through a reference to this class copies the
/// modifier set and nothing else.
class ORV_EXPORT InputEvent : public SystemEvent {
public:
    /// Copies the modifier set.
    InputEvent(const InputEvent&) noexcept = default;
    /// Copies the modifier set.
    InputEvent& operator=(const InputEvent&) noexcept = default;
    ~InputEvent() override = 0;

    /// The modifier set, a combination of Modifier bits and any others.
    std::uint32_t modifiers() const noexcept { return modifierSet; }

protected:
    /// Stores `modifiers` unchanged.
    explicit InputEvent(std::uint32_t modifiers) noexcept : modifierSet(modifiers) {}

private:
    std::uint32_t modifierSet;
};

/// A key pressed, released or repeated, with the modifiers in force and the text it produced.
///
/// Nothing is validated: any action, any key value (also one outside the 312 codes), any
/// modifier set and any text is stored and returned unchanged. The text is the event's own
/// copy.
class ORV_EXPORT KeyEvent : public InputEvent {
public:
    /// The kind of key action.
    enum Action : std::int32_t { Press = 0, Release = 1, Repeat = 2 };

    /// Stores the modifier set, the action, the key and a copy of `text`.
    ///
    /// Throws std::bad_alloc, with no event made.
    KeyEvent(Action action, Key key, std::uint32_t modifiers, const std::string& text);

    /// Copies the modifier set, the action, the key and the text. Throws std::bad_alloc,
    /// with no event made.
    KeyEvent(const KeyEvent&) = default;

    /// Assigns the modifier set, the action and the key, then the text; assigning an event to
    /// itself changes nothing.
    ///
    /// Throws std::bad_alloc; the modifier set, the action and the key are then already
    /// assigned, and the text keeps its former value.
    KeyEvent& operator=(const KeyEvent&) = default;

    ~KeyEvent() override;

    /// The action: pressed, released or repeated.
    Action action() const noexcept { return keyAction; }

    /// The key code.
    Key key() const noexcept { return keyCode; }

    /// The text; the reference stays valid while the event lives and is not assigned to.
    const std::string& text() const noexcept { return keyText; }

protected:
    /// Returns a new KeyEvent copied from this one, owned by the caller. Throws
    /// std::bad_alloc, with nothing made and this event unchanged.
    Cloneable* doClone() const override;

private:
    Action keyAction;
    Key keyCode;
    std::string keyText;
};

/// A change of size: component 0 of `size()` is the new width, component 1 the height.
///
/// Any pair is stored unchanged, zero and negative components included.
class ORV_EXPORT ResizeEvent : public SystemEvent {
public:
    /// Stores a copy of `size`.
    explicit ResizeEvent(const Vector<2, int>& size) noexcept : newSize(size) {}

    /// Copies the size.
    ResizeEvent(const ResizeEvent&) noexcept = default;
    /// Copies the size.
    ResizeEvent& operator=(const ResizeEvent&) noexcept = default;
    ~ResizeEvent() override;

    /// The size: width, then height.
    const Vector<2, int>& size() const noexcept { return newSize; }

protected:
    /// Returns a new ResizeEvent copied from this one, owned by the caller. Throws
    /// std::bad_alloc, with nothing made.
    Cloneable* doClone() const override;

private:
    Vector<2, int> newSize;
};

/// The interface through which an application's receivers take system events.
///
/// Holds no state; the library never calls it. An event handed over is only borrowed for the
/// call: a handler that keeps it takes a copy (clone() keeps its class).
class ORV_EXPORT SystemEventHandler {
public:
    SystemEventHandler() noexcept = default;
    /// Copies nothing: the interface has no state.
    SystemEventHandler(const SystemEventHandler&) noexcept = default;
    /// Copies nothing: the interface has no state.
    SystemEventHandler& operator=(const SystemEventHandler&) noexcept = default;
    virtual ~SystemEventHandler() = 0;

    /// Receives `event`; returns true when the handler consumed it.
    virtual bool handleEvent(const SystemEvent& event) = 0;
};

}  // namespace orv

#endif  // ORV_SYSTEMEVENT_H
