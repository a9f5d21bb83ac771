// AllocationFailureTest.cpp - values, key names, events, cloning and the digest with each
// allocation failing in turn

#include <orv/Cloneable.h>
#include <orv/Key.h>
#include <orv/MD5.h>
#include <orv/PolymorphicValue.h>
#include <orv/PropertyList.h>
#include <orv/ScopedStreamFormat.h>
#include <orv/SystemEvent.h>

#include "FailEachAllocation.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ios>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using alloctest::failEachAllocation;
using alloctest::Outcome;
using orv::PolymorphicValue;
using orv::PropertyList;

using AllocationFailure = alloctest::AllocationFailureTest;

// A held value whose text takes several insertions, long enough to make the stream grow.
struct Point {
    int x, y;
    friend bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
    // The text is written in five separate insertions, so a failure can strike between any two of
    // them and leave a partial text on the stream.
    friend std::ostream& operator<<(std::ostream& out, const Point& p)
    {
        return out << "a point somewhat far away from the origin, at (" << p.x << ", " << p.y
                   << ")";
    }
};

// This must match, character for character, what operator<< writes for Point{3, 4}; the tests
// below compare whole texts against it.
const std::string kPointText = "a point somewhat far away from the origin, at (3, 4)";
// A hundred characters force a string to take its storage from the heap, so every copy of this
// text is an allocation that can be made to fail.
const std::string kLongText(100, 't');  // beyond any short-string buffer

template <class T>
std::unique_ptr<T> made(T value)
{
    return std::make_unique<T>(std::move(value));
}

// A fixture that is nothing: for operations on objects the operation makes itself.
struct Nothing {};
std::unique_ptr<Nothing> nothing()
{
    return std::make_unique<Nothing>();
}

TEST_F(AllocationFailure, MakingAValueLeavesNothingBehind)
{
    // Comparing threw with injected works in both directions: a failed allocation must come out as
    // an exception, and a run in which nothing failed must not throw.
    failEachAllocation(
        nothing,
        [&](Nothing&) {
            // Three different kinds of held value: a class of the test's own, a string that needs
            // heap storage, and a plain double.
            PolymorphicValue point = Point{3, 4};
            PolymorphicValue text = kLongText;
            PolymorphicValue number = 2.5;
            (void)point;
            (void)text;
            (void)number;
        },
        [](Nothing&, const Outcome& outcome) { EXPECT_EQ(outcome.threw, outcome.injected); });
}

TEST_F(AllocationFailure, ValueTextIsWholeOrThrows)
{
    // The values are built with the fixture, so the operation below only converts them to text.
    // The default-constructed one stands for the case with no value, whose text is "null".
    struct Values {
        PolymorphicValue point = Point{3, 4};
        PolymorphicValue text = kLongText;
        PolymorphicValue number = 1e100;
        PolymorphicValue empty;
        std::vector<std::string> texts;
    };
    failEachAllocation(
        [] {
            auto values = std::make_unique<Values>();
            // Room for all four texts is taken here. The push_back calls then only move a finished
            // string into place, so an allocation that fails in the operation belongs to a
            // toString() call.
            values->texts.reserve(4);
            return values;
        },
        [](Values& v) {
            v.texts.push_back(v.point.toString());
            v.texts.push_back(v.text.toString());
            v.texts.push_back(v.number.toString());
            v.texts.push_back(v.empty.toString());
        },
        [](Values& v, const Outcome& outcome) {
            // These are listed in the order in which the operation pushes them, since the loop
            // below compares by index.
            const std::vector<std::string> whole = {kPointText, kLongText, "1e+100", "null"};
            EXPECT_EQ(outcome.threw, outcome.injected);
            // This has to stop the check rather than just report, because the loop below uses an
            // index into texts to read from whole.
            ASSERT_LE(v.texts.size(), whole.size());
            if (!outcome.threw) {
                EXPECT_EQ(v.texts.size(), whole.size());
            }
            // After a throw, texts holds the conversions that had finished. If the second
            // toString() fails, for example, texts has one element and only kPointText is
            // compared; a cut-off text in any position would show up here.
            for (std::size_t i = 0; i < v.texts.size(); ++i)
                EXPECT_EQ(v.texts[i], whole[i]);
            EXPECT_EQ(v.point.get<Point>()->x, 3);  // the value is unchanged
        });
}

// Into a string stream that may itself fail to grow: the stream then goes bad, as any
// insertion leaves it, but a value's text is never cut short on a good stream.
TEST_F(AllocationFailure, ValueWrittenOnAStreamIsWholeOrMarked)
{
    struct Printing {
        PolymorphicValue point = Point{3, 4};
        std::ostringstream out;
    };
    // There is no comparison of threw with injected here. A standard stream catches an exception
    // raised while it inserts characters and sets badbit instead, so an injected failure can end
    // without a throw. That leaves three cases: thrown, marked bad, or complete.
    failEachAllocation([] { return std::make_unique<Printing>(); },
                       [](Printing& p) { p.out << p.point << ';'; },
                       [](Printing& p, const Outcome& outcome) {
                           if (outcome.threw) {
                               EXPECT_EQ(p.out.str(), "");  // thrown before anything was written
                               EXPECT_TRUE(p.out.good());
                           } else if (!p.out.bad()) {
                               // The semicolon shows that the stream was still usable after the
                               // value had been written, and that nothing came between the two.
                               EXPECT_EQ(p.out.str(), kPointText + ";");
                           }
                       });
}

PropertyList sampleList()
{
    // The names are added in alphabetical order, which is also the order print() is expected to
    // write them in. sampleText() spells out the same three entries, so the two functions must be
    // changed together.
    PropertyList list;
    list.addProperty("point", Point{3, 4});
    list.addProperty("title", kLongText);
    list.addProperty("width", 640);
    return list;
}

std::string sampleText(int indent)
{
    // The indent must not be negative: the cast would turn -1 into an enormous length, and the
    // string constructor would throw std::length_error.
    const std::string spaces(static_cast<std::size_t>(indent), ' ');
    return spaces + "point = " + kPointText + "\n" + spaces + "title = " + kLongText + "\n" +
           spaces + "width = 640\n";
}

TEST_F(AllocationFailure, PropertyListPrintWritesWholeLinesOrMarksTheStream)
{
    struct Printing {
        PropertyList list = sampleList();
        std::ostringstream out;
    };
    // The expected text is built once, outside the failing runs. With an indent of 40 each line
    // starts with forty spaces, which gives the printing more to write and the stream more reason
    // to grow.
    const std::string whole = sampleText(40);
    failEachAllocation([] { return std::make_unique<Printing>(); },
                       [](Printing& p) { p.list.print(p.out, 40); },
                       [&](Printing& p, const Outcome& outcome) {
                           const std::string text = p.out.str();
                           if (outcome.threw) {
                               // The lines before the failing text, each whole.
                               EXPECT_TRUE(p.out.good());
                               // This compares the first text.size() characters of whole with
                               // text, so it yields 0 just when text is a prefix of whole. Empty
                               // output passes; text longer than whole does not.
                               EXPECT_EQ(whole.compare(0, text.size(), text), 0) << text;
                               // The test for empty comes first because back() must not be called
                               // on an empty string. Ending in a newline is what proves that the
                               // last line was not cut short.
                               EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
                           } else if (!p.out.bad()) {
                               EXPECT_EQ(text, whole);
                           }
                           EXPECT_EQ(p.list.property("point")->toString(), kPointText);
                       });
}

TEST_F(AllocationFailure, PropertyListAddPropertyLeavesTheListAsItWas)
{
    // The names and values are made with the fixture, so that building the arguments is not among
    // the allocations that fail; what is left is the work of addProperty() itself.
    struct Adding {
        PropertyList list = sampleList();
        const std::string newName = "height";
        const std::string oldName = "width";
        const PolymorphicValue newValue = kLongText;
        const PolymorphicValue oldValue = 480;
    };
    failEachAllocation([] { return std::make_unique<Adding>(); },
                       [](Adding& a) {
                           // The order matters to the check. After any throw the list must equal
                           // the original, yet once this first call has succeeded "height" is in
                           // the list. So the check also demands that replacing the existing entry
                           // in the second call never throws.
                           a.list.addProperty(a.newName, a.newValue);  // a new entry
                           a.list.addProperty(a.oldName, a.oldValue);  // an existing one, in place
                       },
                       [](Adding& a, const Outcome& outcome) {
                           EXPECT_EQ(outcome.threw, outcome.injected);
                           std::ostringstream out;
                           a.list.print(out, 0);
                           if (outcome.threw) {
                               EXPECT_EQ(out.str(), sampleText(0));
                           } else {
                               // The new entry comes out first although it was added last, because
                               // the list prints in order of name. The width changes from 640 to
                               // 480 without moving.
                               EXPECT_EQ(out.str(),
                                         "height = " + kLongText + "\npoint = " + kPointText +
                                             "\ntitle = " + kLongText + "\nwidth = 480\n");
                           }
                       });
}

TEST_F(AllocationFailure, PropertyListCopiesAreWholeOrAPrefix)
{
    struct Copying {
        PropertyList source = sampleList();
        PropertyList target;
        std::unique_ptr<PropertyList> copy;
    };
    failEachAllocation(
        [] {
            auto c = std::make_unique<Copying>();
            // This entry is not in the source. If the assignment kept it, the output would contain
            // "old = 1" and match neither the whole text nor a prefix of it.
            c->target.addProperty("old", 1);
            return c;
        },
        [](Copying& c) {
            c.target = c.source;
            // The pointer is assigned only once the copy is complete, so a copy constructor that
            // throws leaves copy null.
            c.copy = std::make_unique<PropertyList>(c.source);
        },
        [](Copying& c, const Outcome& outcome) {
            std::ostringstream out;
            c.target.print(out, 0);
            const std::string whole = sampleText(0);
            if (outcome.threw) {
                // Assignment removed every entry, then copied a prefix of the source.
                EXPECT_EQ(whole.compare(0, out.str().size(), out.str()), 0) << out.str();
                // A complete target means the assignment had finished, so the throw came from the
                // second step.
                if (out.str() == whole) {
                    EXPECT_EQ(c.copy, nullptr);  // the copy constructor failed
                }
            } else {
                EXPECT_EQ(out.str(), whole);
                ASSERT_NE(c.copy, nullptr);
                std::ostringstream copied;
                c.copy->print(copied, 0);
                EXPECT_EQ(copied.str(), whole);
            }
        });
}

// The process's first call builds the name map (ctest runs each test in a process of its
// own); a failure while building it keeps nothing, and a later call builds it whole.
TEST_F(AllocationFailure, KeyNamesAreWholeOrThrowFromTheFirstUseOn)
{
    struct Names {
        std::vector<std::string> names;
    };
    alloctest::FailureOptions options;
    // A warm-up run would build the name map before any allocation had been made to fail, and the
    // building itself would go untested.
    options.warmUp = false;
    // The map outlives the run that builds it, so one run may end with more memory allocated than
    // it started with.
    options.keepsMemoryOnce = true;
    failEachAllocation(
        [] {
            auto n = std::make_unique<Names>();
            n->names.reserve(4);
            return n;
        },
        [](Names& n) {
            n.names.push_back(orv::keyName(orv::Key::Ssharp));
            // The value 4000 stands for a key without a name, which must give the placeholder text
            // rather than an error.
            n.names.push_back(orv::keyName(static_cast<orv::Key>(4000)));
            n.names.push_back(orv::keyboardModifierNames(orv::ShiftModifier | orv::ControlModifier |
                                                         orv::KeypadModifier));
        },
        [](Names& n, const Outcome& outcome) {
            const std::vector<std::string> whole = {"Ssharp", "<unknown>", "Shift Control Keypad"};
            EXPECT_EQ(outcome.threw, outcome.injected);
            // The bound is the number of names obtained, so after a throw only the finished ones
            // are compared.
            for (std::size_t i = 0; i < n.names.size(); ++i)
                EXPECT_EQ(n.names[i], whole[i]);
        },
        options);
    // Whatever failed on the way, the map answers in full now.
    EXPECT_EQ(orv::keyName(orv::Key::NoKey), "None");
    EXPECT_EQ(orv::keyName(orv::Key::Digit7), "7");
    EXPECT_EQ(orv::keyName(orv::Key::Yes), "Yes");
}

TEST_F(AllocationFailure, DigestTextIsWholeOrThrowsWithTheObjectUnchanged)
{
    struct Digest {
        orv::MD5 md5{"The quick brown fox jumps over the lazy dog"};
        std::string hex;
    };
    failEachAllocation(
        [] { return std::make_unique<Digest>(); }, [](Digest& d) { d.hex = d.md5.hexdigest(); },
        [](Digest& d, const Outcome& outcome) {
            EXPECT_EQ(outcome.threw, outcome.injected);
            // On a throw the assignment to hex is never reached, so hex is still the empty string
            // the fixture made.
            EXPECT_EQ(d.hex, outcome.threw ? "" : "9e107d9d372bb6826bd81d3542a419d6");
            EXPECT_EQ(d.md5.hexdigest(), "9e107d9d372bb6826bd81d3542a419d6");
        });
}

TEST_F(AllocationFailure, FeedingTheDigestAndGuardingAStreamAllocateNothing)
{
    // The stream is made outside the operation, because constructing one may allocate, and the
    // operation is meant to show that the guard does not.
    std::ostringstream stream;
    const std::size_t runs = failEachAllocation(
        nothing,
        [&](Nothing&) {
            orv::MD5 md5;
            md5.update(kLongText);
            // The two updates feed 200 bytes in all, more than three of MD5's 64-byte blocks, so
            // both the processing of full blocks and the keeping of a remainder are exercised.
            md5.update(kLongText.data(), static_cast<std::uint32_t>(kLongText.size()));
            md5.finalize();
            (void)md5.digest();
            const orv::ScopedStreamFormat guard(stream, std::ios::hex);
        },
        [](Nothing&, const Outcome& outcome) { EXPECT_FALSE(outcome.injected); });
    // A further run is needed only while there is another allocation to fail. With none in the
    // operation, the first run is also the last.
    EXPECT_EQ(runs, 1u);
}

TEST_F(AllocationFailure, KeyEventsAreMadeWholeOrNotAtAll)
{
    // Source and target differ in every field, so the check can tell for each one whether the
    // assignment reached it.
    struct Events {
        orv::KeyEvent source{orv::KeyEvent::Press, orv::Key::A, orv::ShiftModifier, kLongText};
        orv::KeyEvent target{orv::KeyEvent::Release, orv::Key::B, 0, "b"};
        std::unique_ptr<orv::KeyEvent> copy;
    };
    failEachAllocation([] { return std::make_unique<Events>(); },
                       [](Events& e) {
                           // The copy is made before the assignment, so the check can tell from
                           // copy alone which of the two steps failed: null means that the
                           // assignment never started.
                           e.copy = std::make_unique<orv::KeyEvent>(e.source);
                           e.target = e.source;
                       },
                       [](Events& e, const Outcome& outcome) {
                           EXPECT_EQ(outcome.threw, outcome.injected);
                           EXPECT_EQ(e.source.text(), kLongText);
                           if (!outcome.threw) {
                               ASSERT_NE(e.copy, nullptr);
                               EXPECT_EQ(e.copy->text(), kLongText);
                               EXPECT_EQ(e.target.text(), kLongText);
                           } else if (e.copy != nullptr) {
                               // The assignment failed: all but the text assigned, the text as it
                               // was.
                               EXPECT_EQ(e.target.key(), orv::Key::A);
                               EXPECT_EQ(e.target.action(), orv::KeyEvent::Press);
                               EXPECT_EQ(e.target.modifiers(), orv::ShiftModifier);
                               EXPECT_EQ(e.target.text(), "b");
                           } else {
                               // The copy constructor failed, so the target must still have the
                               // key it was built with.
                               EXPECT_EQ(e.target.key(), orv::Key::B);
                           }
                       });
}

// A class that forgot its own doClone(): clone() rejects the parent's copy.
class Forgetful : public orv::ResizeEvent {
public:
    Forgetful() : orv::ResizeEvent(orv::Vector<2, int>{{1, 2}}) {}
};

TEST_F(AllocationFailure, CloneGivesAWholeCopyOrNone)
{
    struct Cloning {
        orv::KeyEvent key{orv::KeyEvent::Repeat, orv::Key::F1, 0, kLongText};
        orv::ResizeEvent resize{orv::Vector<2, int>{{640, 480}}};
        Forgetful forgetful;
        std::unique_ptr<orv::Cloneable> keyCopy;
        std::unique_ptr<orv::Cloneable> resizeCopy;
        bool rejected = false;
    };
    failEachAllocation([] { return std::make_unique<Cloning>(); },
                       [](Cloning& c) {
                           // The casts make the calls go through Cloneable, so the copy comes back
                           // as a base pointer and its real type has to be found by the virtual
                           // functions.
                           c.keyCopy = static_cast<const orv::Cloneable&>(c.key).clone();
                           c.resizeCopy = static_cast<const orv::Cloneable&>(c.resize).clone();
                           // Only the rejection is caught here. std::bad_alloc is not a
                           // std::logic_error, so an injected failure passes through and counts as
                           // the operation's throw. That holds too when it strikes in the handler,
                           // where a string is built from the message.
                           try {
                               (void)static_cast<const orv::Cloneable&>(c.forgetful).clone();
                           } catch (const std::logic_error& error) {
                               c.rejected =
                                   std::string(error.what()).find("incorrect type of clone") == 0;
                           }
                       },
                       [](Cloning& c, const Outcome& outcome) {
                           EXPECT_EQ(outcome.threw, outcome.injected);
                           // A throw from one of the later steps leaves keyCopy set, so it is
                           // examined whatever the outcome: if a copy exists, it must be complete.
                           if (c.keyCopy) {
                               const auto* copy =
                                   dynamic_cast<const orv::KeyEvent*>(c.keyCopy.get());
                               ASSERT_NE(copy, nullptr);
                               EXPECT_EQ(copy->text(), kLongText);
                           }
                           if (!outcome.threw) {
                               EXPECT_NE(c.resizeCopy, nullptr);
                               EXPECT_TRUE(c.rejected);
                           }
                           EXPECT_EQ(c.key.text(), kLongText);
                       });
}

}  // namespace
