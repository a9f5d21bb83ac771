/*
 * Checks that clone() hands back a separate object of exactly the source's dynamic type, or throws
 * a std::logic_error naming that type. Most sources derive from Counted and break the rule in one
 * way each through doClone(), while Adder and FunctionEvent cover function objects and a diamond
 * of virtual bases. Counted's constructors and destructor keep a shared live count, which the
 * fixture zeroes before each test and expects back at zero afterwards, so a rejected copy must
 * already be destroyed by then.
 */
#include <orv/Cloneable.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace {

// The roots cannot be made on their own, and cannot be assigned through a reference to them.
static_assert(std::is_abstract_v<orv::AbstractObject>);
static_assert(std::is_abstract_v<orv::Cloneable>);
static_assert(std::is_abstract_v<orv::AbstractFunction>);
// Assignment through a root reference would copy only the root's part of two objects that may
// differ in class.
static_assert(!std::is_copy_assignable_v<orv::AbstractObject>);
static_assert(!std::is_copy_assignable_v<orv::Cloneable>);
static_assert(!std::is_copy_assignable_v<orv::AbstractFunction>);
static_assert(std::has_virtual_destructor_v<orv::AbstractObject>);

// Counts live objects of the test hierarchy, so that every test can check it leaked nothing
// and destroyed a rejected copy exactly once.
int liveObjects = 0;

class Counted : public virtual orv::Cloneable {
public:
    explicit Counted(int v = 0) : value(v) { ++liveObjects; }
    // Written out because an implicit copy constructor would skip the increment while the
    // destructor still decrements. The virtual bases are named because a handwritten copy
    // constructor otherwise default-constructs them.
    Counted(const Counted& other)
            : orv::AbstractObject(other), orv::Cloneable(other), value(other.value)
    {
        ++liveObjects;
    }
    ~Counted() override { --liveObjects; }
    Counted& operator=(const Counted&) = default;

    int value;

protected:
    Counted* doClone() const override { return new Counted(*this); }
};

// Inherits Counted's doClone(): its copies come out as plain Counted objects.
class ForgetfulDerived : public Counted {
public:
    using Counted::Counted;
};

class NullCloner : public Counted {
protected:
    NullCloner* doClone() const override { return nullptr; }
};

class SelfCloner : public Counted {
protected:
    // A broken override that hands out the object itself instead of a copy.
    Counted* doClone() const override { return const_cast<SelfCloner*>(this); }
};

// Returns an object of a class derived from its own. Such a copy would pass a dynamic_cast to the
// source's class, so only an exact type comparison rejects it.
class OverEagerCloner : public Counted {
protected:
    Counted* doClone() const override;
};

class Subclass : public OverEagerCloner {};

// Defined after Subclass because new needs the complete type.
Counted* OverEagerCloner::doClone() const
{
    return new Subclass;
}

// Not a std::logic_error, so it cannot be mistaken for the type error that clone() raises itself.
struct CloneFailure : std::runtime_error {
    CloneFailure() : std::runtime_error("out of clones") {}
};

class ThrowingCloner : public Counted {
protected:
    Counted* doClone() const override { throw CloneFailure(); }
};

class Adder : public orv::AbstractFunction {
public:
    explicit Adder(int n) : amount(n) {}
    ~Adder() override = default;
    int operator()(int x) const { return x + amount; }

private:
    // Being private does not hinder cloning: the virtual call made through the base ignores the
    // access of the override.
    Adder* doClone() const override { return new Adder(*this); }
    int amount;
};

// A second, independent branch that also derives virtually from Cloneable.
class Event : public virtual orv::Cloneable {
public:
    ~Event() override = 0;
};
// A pure virtual destructor still needs a body, since the destructor of every derived class calls
// it.
Event::~Event() = default;

class FunctionEvent : public orv::AbstractFunction, public Event {
public:
    ~FunctionEvent() override = default;

protected:
    FunctionEvent* doClone() const override { return new FunctionEvent(*this); }
};

// With two Cloneable parts this conversion would be ambiguous and the trait false, so it proves
// that the branches share one.
static_assert(std::is_convertible_v<FunctionEvent*, orv::Cloneable*>);
static_assert(std::is_convertible_v<FunctionEvent*, orv::AbstractObject*>);

class CloneableTest : public ::testing::Test {
protected:
    void SetUp() override { liveObjects = 0; }
    // Runs after the test body's locals are gone. A positive count means a leak, a negative one a
    // second destruction.
    void TearDown() override { EXPECT_EQ(liveObjects, 0) << "an object leaked or died twice"; }

    // Compares the whole message, so typeName must be the fully qualified name, including the
    // anonymous namespace. An exception of another kind is not caught here and fails the test.
    static void expectTypeError(const orv::Cloneable& source, const std::string& typeName)
    {
        try {
            (void)source.clone();
            ADD_FAILURE() << "clone() accepted a wrong copy";
        } catch (const std::logic_error& error) {
            EXPECT_EQ(std::string(error.what()), "incorrect type of clone for " + typeName);
        }
    }
};

TEST_F(CloneableTest, CopiesTheDynamicTypeThroughTheRoot)
{
    Counted source(42);
    const orv::Cloneable& base = source;
    std::unique_ptr<orv::Cloneable> copy = base.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), static_cast<const orv::Cloneable*>(&source));
    const orv::Cloneable& made = *copy;
    // typeid on a reference to a polymorphic object gives its dynamic type, here Counted rather
    // than Cloneable.
    EXPECT_EQ(typeid(made), typeid(Counted));
    EXPECT_EQ(dynamic_cast<Counted&>(*copy).value, 42);
    EXPECT_EQ(liveObjects, 2);
}

TEST_F(CloneableTest, DeletingThroughTheRootRunsTheMostDerivedDestructor)
{
    std::unique_ptr<orv::AbstractObject> object = std::make_unique<Counted>();
    EXPECT_EQ(liveObjects, 1);
    object.reset();
    EXPECT_EQ(liveObjects, 0);
}

TEST_F(CloneableTest, ClonesAFunctionObject)
{
    const Adder addTwo(2);
    const orv::AbstractFunction& function = addTwo;
    std::unique_ptr<orv::Cloneable> copy = function.clone();
    auto* adder = dynamic_cast<Adder*>(copy.get());
    ASSERT_NE(adder, nullptr);
    EXPECT_EQ((*adder)(40), 42);
}

TEST_F(CloneableTest, DiamondHasOneCloneablePartAndClonesThroughEitherBranch)
{
    FunctionEvent source;
    orv::Cloneable* root = &source;
    orv::AbstractObject* object = &source;
    EXPECT_EQ(static_cast<orv::Cloneable*>(static_cast<orv::AbstractFunction*>(&source)), root);
    EXPECT_EQ(static_cast<orv::Cloneable*>(static_cast<Event*>(&source)), root);
    // Going down from a virtual base needs dynamic_cast; static_cast is not allowed there.
    EXPECT_EQ(dynamic_cast<FunctionEvent*>(object), &source);

    const orv::AbstractFunction& asFunction = source;
    const Event& asEvent = source;
    const std::unique_ptr<orv::Cloneable> viaFunction = asFunction.clone();
    const std::unique_ptr<orv::Cloneable> viaEvent = asEvent.clone();
    const orv::Cloneable& first = *viaFunction;
    const orv::Cloneable& second = *viaEvent;
    EXPECT_EQ(typeid(first), typeid(FunctionEvent));
    EXPECT_EQ(typeid(second), typeid(FunctionEvent));
}

TEST_F(CloneableTest, RejectsACopyMadeByAnInheritedDoClone)
{
    const ForgetfulDerived source(7);
    expectTypeError(source, "(anonymous namespace)::ForgetfulDerived");
    EXPECT_EQ(liveObjects, 1);  // the parent-class copy is gone, the source is untouched
    EXPECT_EQ(source.value, 7);
}

TEST_F(CloneableTest, RejectsANullCopy)
{
    const NullCloner source;
    expectTypeError(source, "(anonymous namespace)::NullCloner");
}

TEST_F(CloneableTest, RejectsACopyOfADerivedClass)
{
    const OverEagerCloner source;
    expectTypeError(source, "(anonymous namespace)::OverEagerCloner");
    // The rejected Subclass was counted by Counted's constructor, so a count of 1 shows that it
    // was destroyed and only the source remains.
    EXPECT_EQ(liveObjects, 1);
}

TEST_F(CloneableTest, RejectsTheSourceItselfWithoutDeletingIt)
{
    auto source = std::make_unique<SelfCloner>();
    expectTypeError(*source, "(anonymous namespace)::SelfCloner");
    // Had clone() destroyed the returned pointer, the count would be 0 here, and the unique_ptr
    // would then delete the object again.
    EXPECT_EQ(liveObjects, 1);
    EXPECT_EQ(source->value, 0);  // still alive and readable (ASan would flag a deletion)
}

TEST_F(CloneableTest, LetsAnExceptionFromDoClonePassUnchanged)
{
    const ThrowingCloner source;
    EXPECT_THROW((void)source.clone(), CloneFailure);
}

TEST_F(CloneableTest, TypeErrorIsALogicError)
{
    const NullCloner source;
    EXPECT_THROW((void)source.clone(), std::logic_error);
    EXPECT_THROW((void)source.clone(), std::exception);
}

}  // namespace
