// orv/Cloneable.h - abstract roots with type-verified polymorphic copying
//
// AbstractObject is the common root of the library's polymorphic objects. Cloneable adds
// clone(), which copies an object of any dynamic type through a pointer to a base and checks
// that the copy really has that type. AbstractFunction is the root of an application's
// cloneable function objects. The roots are inherited virtually, so a class that combines
// several of them holds one part of each.
//
// Every concrete class implements the protected doClone() itself:
//
//     class Circle : public Shape {   // Shape derives from orv::Cloneable
//     public:
//         ~Circle() override = default;
//     protected:
//         Circle* doClone() const override { return new Circle(*this); }
//     };
//
//     std::unique_ptr<orv::Cloneable> copy = shape.clone();
//
// A class that inherits its parent's doClone() would be copied as its parent; clone() throws
// std::logic_error("incorrect type of clone for <class>") instead of handing that copy out.

#ifndef ORV_CLONEABLE_H
#define ORV_CLONEABLE_H

#if !defined(__cpp_rtti) && !defined(__GXX_RTTI) && !defined(_CPPRTTI)
#error "orv_util needs run-time type information (compile without -fno-rtti)"
#endif

#include <orv/Export.h>

#include <memory>

namespace orv {

/// The common root of the library's polymorphic objects: nothing but a virtual destructor.
///
/// Abstract; deleting any object of the family through a pointer to this class runs the
/// destructor of its most-derived class. Its assignment is protected, so that no object is
/// ever assigned through a reference to the root.
class ORV_EXPORT AbstractObject {
public:
    AbstractObject() noexcept = default;
    /// Copies nothing: the root has no state.
    AbstractObject(const AbstractObject&) noexcept = default;
    virtual ~AbstractObject() = 0;

protected:
    /// Does nothing: the root has no state.
    AbstractObject& operator=(const AbstractObject&) noexcept = default;
};

/// The root of objects that copy themselves polymorphically.
///
/// clone() returns a new object of exactly this object's dynamic type, owned by the caller.
/// The copy is made by doClone(), which every concrete class overrides; clone() checks the
/// result, so a class that forgot its own doClone() is caught at the first copy.
class ORV_EXPORT Cloneable : public virtual AbstractObject {
public:
    Cloneable() noexcept = default;
    /// Copies nothing: the class has no state.
    Cloneable(const Cloneable&) noexcept = default;
    ~Cloneable() override = 0;

    /// Returns a copy of this object, of exactly its dynamic type.
    ///
    /// Throws std::logic_error("incorrect type of clone for " + the readable name of this
    /// object's class) when doClone() returns null, this object itself, or an object of any
    /// other class; a wrong copy is destroyed before the exception leaves. An exception from
    /// doClone() itself passes through unchanged. When memory runs out, std::bad_alloc comes
    /// instead (from doClone(), or from making the message), with no copy left behind and
    /// this object unchanged.
    std::unique_ptr<Cloneable> clone() const;

protected:
    /// Copies nothing: the class has no state.
    Cloneable& operator=(const Cloneable&) noexcept = default;

    /// Returns a new object of exactly this class, copy-constructed from this one.
    virtual Cloneable* doClone() const = 0;
};

/// The abstract root of an application's cloneable function objects; adds nothing to
/// Cloneable.
class ORV_EXPORT AbstractFunction : public virtual Cloneable {
public:
    AbstractFunction() noexcept = default;
    /// Copies nothing: the class has no state.
    AbstractFunction(const AbstractFunction&) noexcept = default;
    ~AbstractFunction() override = 0;

protected:
    /// Copies nothing: the class has no state.
    AbstractFunction& operator=(const AbstractFunction&) noexcept = default;
};

}  // namespace orv

#endif  // ORV_CLONEABLE_H
