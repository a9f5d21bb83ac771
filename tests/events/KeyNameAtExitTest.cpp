// keyName called from a static destructor after the lookup map has been destroyed at process
// exit still answers, from the constant table. The asker is made before the first call of
// keyName creates the map, so it is destroyed after the map; under AddressSanitizer a read
// of the destroyed map would be reported.

#include <orv/Key.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Answer {
    orv::Key key;
    const char* name;
};

constexpr Answer kAnswers[] = {
    {orv::Key::NoKey, "None"},
    {orv::Key::Unknown, "Unknown"},
    {orv::Key::A, "A"},
    {orv::Key::Digit0, "0"},
    {orv::Key::Yes, "Yes"},
    {static_cast<orv::Key>(312), "<unknown>"},
    {static_cast<orv::Key>(-1), "<unknown>"},
};

bool answersRight(const char* when)
{
    bool right = true;
    for (const Answer& answer : kAnswers) {
        const std::string name = orv::keyName(answer.key);
        if (name != answer.name) {
            std::fprintf(stderr, "%s: keyName(%d) gave \"%s\", not \"%s\"\n", when,
                         static_cast<int>(answer.key), name.c_str(), answer.name);
            right = false;
        }
    }
    return right;
}

class AskAtExit {
public:
    AskAtExit() = default;
    AskAtExit(const AskAtExit&) = delete;
    AskAtExit& operator=(const AskAtExit&) = delete;
    ~AskAtExit()
    {
        if (!answersRight("at exit"))
            std::_Exit(EXIT_FAILURE);
        std::puts("keyName answered at exit");
        std::fflush(stdout);
    }
};

}  // namespace

int main()
{
    static const AskAtExit asker;  // before the map exists, so destroyed after it
    return answersRight("in main") ? EXIT_SUCCESS : EXIT_FAILURE;
}
