// property_list - keep a window's settings as named values of several types and print them
//
// A PropertyList stores PolymorphicValues under names. Numbers, text and a type of the
// application's own (here a colour, which knows how to write itself) go in side by side;
// print() writes them one per line, indented, in byte order of their names.

#include <orv/PolymorphicValue.h>
#include <orv/PropertyList.h>
#include <orv/ScopedStreamFormat.h>

#include <cstdint>
#include <iomanip>
#include <iostream>
#include <string>

namespace {

struct Colour {
    std::uint8_t red, green, blue;

    friend bool operator==(const Colour& a, const Colour& b)
    {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }

    // Writes #rrggbb; the guard keeps the caller's stream in its own base afterwards.
    friend std::ostream& operator<<(std::ostream& out, const Colour& c)
    {
        const orv::ScopedStreamFormat guard(out, std::ios::hex | std::ios::right);
        const char fill = out.fill('0');
        out << '#' << std::setw(2) << int{c.red} << std::setw(2) << int{c.green} << std::setw(2)
            << int{c.blue};
        out.fill(fill);
        return out;
    }
};

}  // namespace

int main()
{
    orv::PropertyList window;
    window.addProperty("title", "Untitled drawing");
    window.addProperty("width", 640);
    window.addProperty("height", 480);
    window.addProperty("zoom", 1.25);
    window.addProperty("opacity", 0.1);  // printed as 0.1, the shortest text that reads back
    window.addProperty("maximised", false);
    window.addProperty("background", Colour{0x20, 0x40, 0xff});
    window.addProperty("icon", orv::PolymorphicValue());  // present, but empty

    std::cout << "window:\n";
    window.print(std::cout, 2);

    // Replacing keeps the entry where it is; a pointer to it shows the new value.
    const orv::PolymorphicValue* title = window.property("title");
    window.addProperty("title", "Floor plan");
    window.addProperty("maximised", true);
    window.removeProperty("icon");
    window.removeProperty("no such property");  // nothing to remove: nothing happens

    std::cout << "\nafter renaming, maximising and dropping the icon:\n";
    window.print(std::cout, 4);
    std::cout << "\nthe title seen through the earlier pointer: " << *title << '\n';

    // Values compare by type and content: a width of 640 is not the text "640".
    const orv::PolymorphicValue* width = window.property("width");
    std::cout << std::boolalpha << "width == 640: " << (*width == orv::PolymorphicValue(640))
              << ", width == \"640\": " << (*width == orv::PolymorphicValue("640")) << '\n';
    if (const int* pixels = width->get<int>())
        std::cout << "width as an int: " << *pixels << '\n';
    return 0;
}
