// PropertyList.cpp - named polymorphic values, kept and printed in byte order of names

#include <orv/PropertyList.h>

#include <cstddef>
#include <stdexcept>

namespace orv {

PropertyList::PropertyList() = default;

PropertyList::PropertyList(const PropertyList& other) = default;

PropertyList& PropertyList::operator=(const PropertyList& other)
{
    if (this != &other) {
        properties.clear();
        // The source is sorted already: each entry goes at the end, in constant time.
        for (const auto& entry : other.properties)
            properties.emplace_hint(properties.end(), entry);
    }
    return *this;
}

PropertyList::~PropertyList() = default;

void PropertyList::addProperty(const std::string& name, const PolymorphicValue& value)
{
    // Assigning to the found or new entry keeps its node, so pointers from property() stay
    // valid. The only allocation is that of a new node, before anything changes.
    properties[name] = value;
}

void PropertyList::removeProperty(const std::string& name)
{
    properties.erase(name);
}

const PolymorphicValue* PropertyList::property(const std::string& name) const
{
    const auto found = properties.find(name);
    return found != properties.end() ? &found->second : nullptr;
}

void PropertyList::print(std::ostream& out, int indent) const
{
    const std::string spaces(indent > 0 ? static_cast<std::size_t>(indent) : 0, ' ');
    for (const auto& [name, value] : properties) {
        // The whole text first, so that a failing toString leaves nothing of its line behind.
        const std::string text = value.toString();
        if (indent < 0)
            throw std::length_error("PropertyList::print: negative indent");
        out << spaces << name << " = " << text << std::endl;
    }
}

}  // namespace orv
