// An application outside the library's tree: clones through an exported root and checks the
// type-mismatch error crosses the library boundary as a std::logic_error.

#include <orv/Cloneable.h>
#include <orv/TypeInfo.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

class Note : public orv::Cloneable {
public:
    explicit Note(std::string t) : text(std::move(t)) {}
    const std::string text;

protected:
    Note* doClone() const override { return new Note(*this); }
};

class Reminder : public Note {
public:
    using Note::Note;
};

}  // namespace

int main()
{
    const Note note("hello");
    std::unique_ptr<orv::Cloneable> copy = note.clone();
    const auto* copied = dynamic_cast<const Note*>(copy.get());
    if (copied == nullptr || copied->text != "hello" ||
        orv::TypeInfo(typeid(*copy)) != typeid(Note)) {
        std::puts("consumer: clone gave the wrong object");
        return 1;
    }
    try {
        (void)Reminder("later").clone();
        std::puts("consumer: a wrong copy was accepted");
        return 1;
    } catch (const std::logic_error& error) {
        std::printf("consumer: %s\n", error.what());
    }
    std::puts("consumer: ok");
    return 0;
}
