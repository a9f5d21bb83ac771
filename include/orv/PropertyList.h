// orv/PropertyList.h - named polymorphic values, kept and printed in byte order of names
//
// A PropertyList maps names to PolymorphicValues and prints them one per line:
//
//     orv::PropertyList properties;
//     properties.addProperty("width", 640);
//     properties.addProperty("title", "Untitled");
//     properties.print(std::cout, 2);      // "  title = Untitled\n  width = 640\n"
//
// Names are compared as strings of unsigned bytes: case matters, upper case sorts before
// lower case, the empty name comes first, and any byte (NUL included) may appear in a name.

#ifndef ORV_PROPERTYLIST_H
#define ORV_PROPERTYLIST_H

#include <orv/Export.h>
#include <orv/PolymorphicValue.h>

#include <map>
#include <ostream>
#include <string>

namespace orv {

/// A sorted map from names to values, with in-place replacement and line-by-line printing.
///
/// Entries stay where they are while others come and go: a pointer from property() remains
/// valid until its own entry is removed or the list is assigned to or destroyed. Storing,
/// copying and printing share the values' contents and never copy a held value. Lookup,
/// insertion and removal take logarithmic time. One thread at a time.
class ORV_EXPORT PropertyList {
public:
    /// An empty list.
    PropertyList();

    /// A list of its own with the same entries; the values share their contents.
    ///
    /// Throws std::bad_alloc, with the entries copied so far released and no list made.
    PropertyList(const PropertyList& other);

    /// Nothing when `other` is this list; otherwise removes every entry, then copies in those
    /// of `other`. An allocation failure midway leaves the entries copied so far (a prefix
    /// of `other`'s, in order) and throws std::bad_alloc.
    PropertyList& operator=(const PropertyList& other);

    ~PropertyList();

    /// Stores `value` under `name`: a new entry at its place in the order, or the new value of
    /// the existing entry, which keeps its place (pointers to it show the new value).
    ///
    /// An empty value is stored like any other. An allocation failure leaves the list as it was.
    void addProperty(const std::string& name, const PolymorphicValue& value);

    /// Removes the entry named `name`, if there is one; otherwise does nothing. Allocates
    /// nothing.
    void removeProperty(const std::string& name);

    /// The value stored under `name`, or null when no entry has that name (an entry holding
    /// an empty value gives a pointer to that empty value). Allocates nothing.
    const PolymorphicValue* property(const std::string& name) const;

    /// Writes one line per entry, in order of names: `indent` spaces, the name, " = ", the
    /// value's text (see PolymorphicValue::toString), then std::endl, which flushes.
    ///
    /// Each piece goes through the stream's ordinary insertion, so a field width set beforehand
    /// applies to the first piece only. An empty list writes nothing and does not flush. Names
    /// and texts are written as they are, without quoting.
    /// Throws std::length_error("PropertyList::print: negative indent") when `indent` is
    /// negative and the list is not empty: after the first value's text is made, before any of
    /// its line is written. An exception from a value's toString (std::bad_alloc when its text
    /// cannot be made in full) leaves the lines before it written and nothing of its own; so
    /// does a failure to allocate the indent, before the first line. A failure of `out` itself
    /// sets its badbit, as any insertion does: the lines after it write nothing, and print
    /// throws only if the stream's exceptions() ask so. The list is never changed.
    void print(std::ostream& out, int indent) const;

private:
    std::map<std::string, PolymorphicValue> properties;
};

}  // namespace orv

#endif  // ORV_PROPERTYLIST_H
