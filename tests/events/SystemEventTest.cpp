/*
 * Checks that key and resize events keep their values, that copies, assignments and clones stand
 * apart from their source, and that clone() refuses a class which merely inherits its parent's
 * doClone(). Static assertions settle the type properties at build time and the tests cover
 * behaviour at run time. The tests clone through a chosen base, check the exact class of the
 * result and compare key events as tuples of their four fields. The small app classes supply
 * derived events with and without a doClone() of their own, and a recording handler receives
 * events through the abstract handler interface.
 */
#include <orv/SystemEvent.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

// Application classes named outside an anonymous namespace, so that the type-mismatch message
// has a plain name to end in.
namespace app {

// Inherits KeyEvent's doClone(): its copies come out as plain KeyEvents.
class ShortcutEvent : public orv::KeyEvent {
public:
    using orv::KeyEvent::KeyEvent;
};

// Inherits ResizeEvent's doClone().
class MaximizeEvent : public orv::ResizeEvent {
public:
    using orv::ResizeEvent::ResizeEvent;
};

// Does it right.
class CommandEvent : public orv::KeyEvent {
public:
    CommandEvent(const orv::KeyEvent& key, int id) : orv::KeyEvent(key), command(id) {}
    int command;

protected:
    // The copy constructor carries `command` along and gives the copy the same dynamic type as the
    // source, which is what clone() checks.
    orv::Cloneable* doClone() const override { return new CommandEvent(*this); }
};

// Combines two roots that both derive virtually from Cloneable.
class KeyBinding : public orv::AbstractFunction, public orv::KeyEvent {
public:
    using orv::KeyEvent::KeyEvent;
    ~KeyBinding() override = default;

protected:
    // A single override serves clone() from either root, and the result converts to Cloneable*
    // without ambiguity because that base is shared.
    orv::Cloneable* doClone() const override { return new KeyBinding(*this); }
};

}  // namespace app

namespace {

using orv::Key;
using orv::KeyEvent;
using orv::ResizeEvent;
using orv::SystemEvent;
using Size = orv::Vector<2, int>;

static_assert(std::is_abstract_v<SystemEvent>);
static_assert(std::is_abstract_v<orv::InputEvent>);
static_assert(std::is_abstract_v<orv::SystemEventHandler>);
static_assert(!std::is_default_constructible_v<KeyEvent>);
static_assert(!std::is_default_constructible_v<ResizeEvent>);
static_assert(std::is_copy_assignable_v<SystemEvent>);
static_assert(std::is_copy_assignable_v<orv::InputEvent>);
static_assert(std::is_copy_assignable_v<orv::SystemEventHandler>);
static_assert(std::has_virtual_destructor_v<orv::SystemEventHandler>);
static_assert(std::is_base_of_v<orv::Cloneable, SystemEvent>);
// The fixed underlying type makes any int32_t a valid Action, so the cast of -7 in
// StoresEveryValueUnchanged is well defined.
static_assert(std::is_same_v<std::underlying_type_t<KeyEvent::Action>, std::int32_t>);
static_assert(KeyEvent::Press == 0 && KeyEvent::Release == 1 && KeyEvent::Repeat == 2);
static_assert(std::is_aggregate_v<Size>);
static_assert(std::is_trivially_copyable_v<Size>);
// Two four-byte ints and nothing else: no padding, no virtual table pointer.
static_assert(sizeof(Size) == 8);
// One Cloneable part, shared by both roots.
static_assert(std::is_convertible_v<app::KeyBinding*, orv::Cloneable*>);
// A derived-to-base pointer converts only if the base is unambiguous, so a second AbstractObject
// part in KeyBinding would make this false.
static_assert(std::is_convertible_v<app::KeyBinding*, orv::AbstractObject*>);

using KeyFields = std::tuple<KeyEvent::Action, Key, std::uint32_t, std::string>;

// The tuple owns its string, so a result taken before the event is destroyed can still be compared
// afterwards.
KeyFields fieldsOf(const KeyEvent& event)
{
    return {event.action(), event.key(), event.modifiers(), event.text()};
}

// Clones through a reference to `Base` and checks that the copy is a new object of exactly
// the source's class.
template <class Base, class Event>
std::unique_ptr<orv::Cloneable> cloneThrough(const Event& source)
{
    const Base& base = source;
    std::unique_ptr<orv::Cloneable> copy = base.clone();
    // Both sides are pointers to the Cloneable part, so equal addresses would mean that clone()
    // returned the source itself.
    EXPECT_NE(copy.get(), static_cast<const orv::Cloneable*>(&source));
    // typeid applied to a reference to a polymorphic object gives its dynamic type, so a copy cut
    // down to a parent class fails the check even though it converts to Base.
    const orv::Cloneable& made = *copy;
    EXPECT_EQ(typeid(made), typeid(Event));
    return copy;
}

void expectCloneTypeError(const orv::Cloneable& source, const std::string& typeName)
{
    try {
        (void)source.clone();
        // Reached only if clone() returns. An exception that is not a std::logic_error leaves this
        // function and fails the calling test.
        ADD_FAILURE() << "clone() accepted a copy of the parent class";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), "incorrect type of clone for " + typeName);
    }
}

TEST(KeyEventTest, StoresEveryValueUnchanged)
{
    const std::uint32_t allBits = std::numeric_limits<std::uint32_t>::max();
    // The rows include an action and a key that are negative, all 32 modifier bits, an empty and a
    // 1000-character text, and a text with a zero byte inside. That last one needs its length of 3
    // spelled out, as construction from the bare literal would stop after "a".
    const std::vector<KeyFields> cases = {
        {KeyEvent::Press, Key::A, orv::ShiftModifier, "A"},
        {KeyEvent::Release, Key::NoKey, 0, ""},
        {KeyEvent::Repeat, static_cast<Key>(312), allBits, "text"},
        {static_cast<KeyEvent::Action>(-7), static_cast<Key>(-1), 0x20, std::string(1000, 'x')},
        {KeyEvent::Press, static_cast<Key>(std::numeric_limits<std::int32_t>::min()), 0x10,
         std::string("a\0b", 3)},
    };
    for (const KeyFields& fields : cases) {
        const auto& [action, key, modifiers, text] = fields;
        const KeyEvent event(action, key, modifiers, text);
        EXPECT_EQ(fieldsOf(event), fields);
    }
}

TEST(KeyEventTest, KeepsItsOwnCopyOfTheText)
{
    std::string text = "typed";
    const KeyEvent event(KeyEvent::Press, Key::T, 0, text);
    // Different buffers show that the text was copied. The two edits below then change the
    // caller's string both in place and by growing it.
    EXPECT_NE(event.text().data(), text.data());
    text[0] = 'h';
    text += " and changed";
    EXPECT_EQ(event.text(), "typed");

    auto source = std::make_unique<KeyEvent>(KeyEvent::Press, Key::T, 0,
                                             "a text long enough "
                                             "to live on the heap");
    const KeyEvent copy(*source);
    EXPECT_NE(copy.text().data(), source->text().data());
    // The source goes before the copy is read, so a copy that borrowed the source's buffer would
    // be left with freed memory.
    source.reset();
    EXPECT_EQ(copy.text(), "a text long enough to live on the heap");
}

TEST(KeyEventTest, CopyAndAssignmentCopyAllFourValuesAndOutliveTheSource)
{
    auto source = std::make_unique<KeyEvent>(KeyEvent::Repeat, Key::F5, 0x8000'0003U,
                                             "a text long enough to live on the heap");
    const KeyFields expected = fieldsOf(*source);

    const KeyEvent copy(*source);
    // Starts out different from the source in all four fields, so a field that assignment forgets
    // shows up in the comparison.
    KeyEvent assigned(KeyEvent::Press, Key::Escape, 0, "old text, also long enough for heap");
    assigned = *source;
    std::unique_ptr<orv::Cloneable> clone = cloneThrough<orv::Cloneable>(*source);
    source.reset();

    EXPECT_EQ(fieldsOf(copy), expected);
    EXPECT_EQ(fieldsOf(assigned), expected);
    EXPECT_EQ(fieldsOf(dynamic_cast<const KeyEvent&>(*clone)), expected);
}

TEST(KeyEventTest, SelfAssignmentChangesNothing)
{
    KeyEvent event(KeyEvent::Release, Key::Yes, 0x1F, "a text long enough to live on the heap");
    const KeyFields before = fieldsOf(event);
    // Going through a reference avoids writing `event = event`, which compilers may warn about.
    KeyEvent& alias = event;
    event = alias;
    EXPECT_EQ(fieldsOf(event), before);
}

TEST(KeyEventTest, ClonesThroughEveryBase)
{
    const KeyEvent source(KeyEvent::Press, Key::Q, orv::ControlModifier | 0x100U, "q");
    const std::unique_ptr<orv::Cloneable> copies[] = {
        cloneThrough<orv::Cloneable>(source),
        cloneThrough<SystemEvent>(source),
        cloneThrough<orv::InputEvent>(source),
        cloneThrough<KeyEvent>(source),
    };
    for (const auto& copy : copies) {
        // Cloneable is a virtual base, and static_cast cannot go down from one, so the way back to
        // the event is dynamic_cast.
        const auto& event = dynamic_cast<const KeyEvent&>(*copy);
        EXPECT_EQ(fieldsOf(event), fieldsOf(source));
        EXPECT_NE(event.text().data(), source.text().data());
    }
}

TEST(KeyEventTest, AssignmentIsNotVirtual)
{
    const KeyEvent other(KeyEvent::Release, Key::B, orv::AltModifier, "b");
    KeyEvent target(KeyEvent::Press, Key::A, orv::ShiftModifier, "a");

    SystemEvent& asSystemEvent = target;
    // The static type of the left side picks the operator. SystemEvent's copies none of the four
    // fields, so the target keeps Press, A, Shift and "a".
    asSystemEvent = other;
    EXPECT_EQ(fieldsOf(target), KeyFields(KeyEvent::Press, Key::A, orv::ShiftModifier, "a"));

    orv::InputEvent& asInputEvent = target;
    // InputEvent's operator copies the modifiers and nothing below that level: Shift becomes Alt,
    // while action, key and text stay those of the target.
    asInputEvent = other;
    EXPECT_EQ(fieldsOf(target), KeyFields(KeyEvent::Press, Key::A, orv::AltModifier, "a"));

    // Through the root even an event of another class may be "assigned": nothing happens.
    const ResizeEvent resize(Size{1, 2});
    asSystemEvent = resize;
    EXPECT_EQ(fieldsOf(target), KeyFields(KeyEvent::Press, Key::A, orv::AltModifier, "a"));
}

TEST(ResizeEventTest, KeepsAnySizeThroughCopyAssignmentAndClone)
{
    const int lowest = std::numeric_limits<int>::min();
    const int highest = std::numeric_limits<int>::max();
    for (const Size size : {Size{640, 480}, Size{0, 0}, Size{-1, -20}, Size{lowest, highest}}) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        const ResizeEvent event(size);
        EXPECT_EQ(event.size(), size);

        const ResizeEvent copy(event);
        // 7 x 7 is none of the sizes in the loop, so the check below cannot pass unless the
        // assignment took effect.
        ResizeEvent assigned(Size{7, 7});
        assigned = event;
        const std::unique_ptr<orv::Cloneable> viaRoot = cloneThrough<orv::Cloneable>(event);
        const std::unique_ptr<orv::Cloneable> viaEvent = cloneThrough<SystemEvent>(event);

        EXPECT_EQ(copy.size(), size);
        EXPECT_EQ(assigned.size(), size);
        EXPECT_EQ(dynamic_cast<const ResizeEvent&>(*viaRoot).size(), size);
        EXPECT_EQ(dynamic_cast<const ResizeEvent&>(*viaEvent).size(), size);
    }
}

TEST(ResizeEventTest, AssignmentThroughTheRootCopiesNothing)
{
    ResizeEvent target(Size{1, 2});
    SystemEvent& asSystemEvent = target;
    asSystemEvent = ResizeEvent(Size{3, 4});
    // The parentheses around Size{1, 2} are needed because the preprocessor does not group by
    // braces and would split the macro argument at the comma.
    EXPECT_EQ(target.size(), (Size{1, 2}));
}

TEST(SystemEventTest, DerivedEventWithoutItsOwnDoCloneIsRejected)
{
    // The inherited doClone() builds a plain KeyEvent, whose class differs from ShortcutEvent, so
    // clone() throws instead of returning a copy that has lost its class.
    const app::ShortcutEvent shortcut(KeyEvent::Press, Key::S, orv::ControlModifier, "");
    expectCloneTypeError(shortcut, "app::ShortcutEvent");
    const SystemEvent& asSystemEvent = shortcut;
    EXPECT_THROW((void)asSystemEvent.clone(), std::logic_error);

    const app::MaximizeEvent maximize(Size{1920, 1080});
    expectCloneTypeError(maximize, "app::MaximizeEvent");
}

TEST(SystemEventTest, DerivedEventWithItsOwnDoCloneKeepsItsClass)
{
    const app::CommandEvent command(KeyEvent(KeyEvent::Press, Key::S, 0x2, "s"), 17);
    const std::unique_ptr<orv::Cloneable> copy = cloneThrough<orv::InputEvent>(command);
    const auto& made = dynamic_cast<const app::CommandEvent&>(*copy);
    EXPECT_EQ(made.command, 17);
    EXPECT_EQ(fieldsOf(made), fieldsOf(command));
}

TEST(SystemEventTest, EventCombinedWithAnotherRootHasOneCloneablePart)
{
    const app::KeyBinding binding(KeyEvent::Press, Key::F1, 0, "");
    const orv::Cloneable* root = &binding;
    const orv::AbstractFunction* asFunction = &binding;
    const SystemEvent* asEvent = &binding;
    // Each route up to the shared virtual base must end at the same address. With two separate
    // Cloneable parts the conversion to `root` would not even compile.
    EXPECT_EQ(static_cast<const orv::Cloneable*>(asFunction), root);
    EXPECT_EQ(static_cast<const orv::Cloneable*>(asEvent), root);

    const std::unique_ptr<orv::Cloneable> viaFunction =
        cloneThrough<orv::AbstractFunction>(binding);
    const std::unique_ptr<orv::Cloneable> viaEvent = cloneThrough<SystemEvent>(binding);
    EXPECT_EQ(dynamic_cast<const KeyEvent&>(*viaEvent).key(), Key::F1);
}

// Keeps a copy of every event it is handed and consumes only key events.
class RecordingHandler : public orv::SystemEventHandler {
public:
    bool handleEvent(const SystemEvent& event) override
    {
        // The event is borrowed for the call and may be a temporary, so the handler stores a
        // clone. An event class without its own doClone() would make this line throw before
        // anything is appended.
        received.push_back(event.clone());
        return dynamic_cast<const KeyEvent*>(&event) != nullptr;
    }

    std::vector<std::unique_ptr<orv::Cloneable>> received;
};

TEST(SystemEventHandlerTest, ReceivesEventsThroughTheRoot)
{
    RecordingHandler handler;
    orv::SystemEventHandler& asHandler = handler;
    {
        // The key event ends with this block and the resize event with its own statement, so the
        // checks below read the clones after both originals are gone.
        const KeyEvent key(KeyEvent::Press, Key::Return, 0, "\n");
        EXPECT_TRUE(asHandler.handleEvent(key));
        EXPECT_FALSE(asHandler.handleEvent(ResizeEvent(Size{800, 600})));
    }
    // ASSERT rather than EXPECT, because the lines below index `received` and must not run when it
    // is shorter.
    ASSERT_EQ(handler.received.size(), 2U);
    EXPECT_EQ(dynamic_cast<const KeyEvent&>(*handler.received[0]).text(), "\n");
    EXPECT_EQ(dynamic_cast<const ResizeEvent&>(*handler.received[1]).size(), (Size{800, 600}));
}

TEST(VectorTest, IndexesComparesAndRejectsAnIndexOutOfRange)
{
    Size size{640, 480};
    EXPECT_EQ(size[0], 640);
    EXPECT_EQ(size[1], 480);
    size[1] = 481;
    // Reading through a const reference selects the const operator[]. The loop below tries bad
    // indexes on this one and on the non-const one.
    const Size& constant = size;
    EXPECT_EQ(constant[1], 481);

    EXPECT_TRUE((size == Size{640, 481}));
    EXPECT_FALSE((size != Size{640, 481}));
    // This pair differs in the second element only and the next in the first only, so a comparison
    // that skips either element is caught.
    EXPECT_TRUE((size != Size{640, 480}));
    EXPECT_TRUE((size != Size{641, 481}));

    // 2 is the first index past the end, and the largest size_t would turn into -1 if the check
    // were made on a signed value.
    for (const std::size_t index : {std::size_t{2}, std::numeric_limits<std::size_t>::max()}) {
        try {
            (void)constant[index];
            ADD_FAILURE() << "index " << index << " accepted";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "Vector::operator[]: index out of range");
        }
        EXPECT_THROW(size[index] = 0, std::out_of_range);
    }
    // The rejected writes of 0 must have thrown before storing anything.
    EXPECT_EQ(size, (Size{640, 481}));
}

}  // namespace
