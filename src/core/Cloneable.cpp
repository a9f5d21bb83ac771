// Cloneable.cpp - type-verified polymorphic copying

#include <orv/Cloneable.h>

#include "TypeName.h"

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace orv {

AbstractObject::~AbstractObject() = default;
Cloneable::~Cloneable() = default;
AbstractFunction::~AbstractFunction() = default;

namespace {

[[noreturn]] void throwCloneTypeError(const std::type_info& type)
{
    throw std::logic_error("incorrect type of clone for " + detail::readableTypeName(type));
}

}  // namespace

std::unique_ptr<Cloneable> Cloneable::clone() const
{
    Cloneable* raw = doClone();
    // Handing the object itself out would let the unique pointer delete the source.
    if (raw == this)
        throwCloneTypeError(typeid(*this));

    std::unique_ptr<Cloneable> copy(raw);  // from here on a wrong copy is deleted on any exit
    if (!copy)
        throwCloneTypeError(typeid(*this));
    const Cloneable& made = *copy;
    if (typeid(made) != typeid(*this))
        throwCloneTypeError(typeid(*this));
    return copy;
}

}  // namespace orv
