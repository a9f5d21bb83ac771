/*
 * Checks the key codes with their names and the text made from keyboard modifier bits. A table
 * typed by hand pairs each enumerator with its name, and its row number is the expected code; one
 * test walks it and compares both the enumerator's value and the answer of keyName(). Further
 * tests look at the names as a set, at values outside the codes and at the independence of
 * returned strings. The modifier part runs keyboardModifierNames() on a list of bit masks. The
 * tests share only constants, so they can run in any order.
 */
#include <orv/Key.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

// Key is signed, so the tests below can ask for the name of -1 and of both 32-bit limits. Modifier
// is unsigned, so a mask with its top bit set, such as 0xffffffff, is an ordinary value.
static_assert(std::is_same_v<std::underlying_type_t<orv::Key>, std::int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<orv::Modifier>, std::uint32_t>);
// Both functions return by value, not by reference, so the caller's string does not depend on
// storage kept by the library. The const is part of the checked type: initializing a std::string
// from such a result cannot move from it and copies instead.
static_assert(std::is_same_v<decltype(orv::keyName(orv::Key::A)), const std::string>);
static_assert(std::is_same_v<decltype(orv::keyboardModifierNames(0)), const std::string>);
// Together the five flags fill exactly the low five bits: 1 + 2 + 4 + 8 + 16 = 31 = 0x1f. If two
// single-bit flags shared a bit, another bit would be left out and the sum would fall short. This
// does not say which flag has which bit; the modifier cases further down tie the raw bits to
// names.
static_assert((orv::ShiftModifier | orv::ControlModifier | orv::AltModifier | orv::MetaModifier |
               orv::KeypadModifier) == 0x1fU);

// One row of the expected table. The code itself is not stored, because the row's position stands
// for it; a row inserted or dropped in the middle shifts every row after it.
struct KeyRow {
    orv::Key key;
    std::string_view name;
};

// Every code with its enumerator and its name, typed afresh from the list of keys, not taken
// from the library: row i must be code i.
constexpr KeyRow kExpectedKeys[] = {
    // clang-format off
    // 0 to 9
    {orv::Key::NoKey, "None"}, {orv::Key::Unknown, "Unknown"}, {orv::Key::Escape, "Escape"},
    {orv::Key::Tab, "Tab"}, {orv::Key::Backtab, "Backtab"}, {orv::Key::Backspace, "Backspace"},
    {orv::Key::Return, "Return"}, {orv::Key::Enter, "Enter"}, {orv::Key::Insert, "Insert"},
    {orv::Key::Delete, "Delete"},
    // 10 to 19
    {orv::Key::Pause, "Pause"}, {orv::Key::Print, "Print"},
    {orv::Key::PrintScreen, "PrintScreen"}, {orv::Key::SysReq, "SysReq"},
    {orv::Key::Clear, "Clear"}, {orv::Key::Home, "Home"}, {orv::Key::End, "End"},
    {orv::Key::Left, "Left"}, {orv::Key::Up, "Up"}, {orv::Key::Right, "Right"},
    // 20 to 29
    {orv::Key::Down, "Down"}, {orv::Key::PageUp, "PageUp"}, {orv::Key::PageDown, "PageDown"},
    {orv::Key::Shift, "Shift"}, {orv::Key::Control, "Control"}, {orv::Key::Meta, "Meta"},
    {orv::Key::Alt, "Alt"}, {orv::Key::AltGr, "AltGr"}, {orv::Key::CapsLock, "CapsLock"},
    {orv::Key::NumLock, "NumLock"},
    // 30 to 39
    {orv::Key::ScrollLock, "ScrollLock"}, {orv::Key::F1, "F1"}, {orv::Key::F2, "F2"},
    {orv::Key::F3, "F3"}, {orv::Key::F4, "F4"}, {orv::Key::F5, "F5"}, {orv::Key::F6, "F6"},
    {orv::Key::F7, "F7"}, {orv::Key::F8, "F8"}, {orv::Key::F9, "F9"},
    // 40 to 49
    {orv::Key::F10, "F10"}, {orv::Key::F11, "F11"}, {orv::Key::F12, "F12"},
    {orv::Key::F13, "F13"}, {orv::Key::F14, "F14"}, {orv::Key::F15, "F15"},
    {orv::Key::F16, "F16"}, {orv::Key::F17, "F17"}, {orv::Key::F18, "F18"},
    {orv::Key::F19, "F19"},
    // 50 to 59
    {orv::Key::F20, "F20"}, {orv::Key::F21, "F21"}, {orv::Key::F22, "F22"},
    {orv::Key::F23, "F23"}, {orv::Key::F24, "F24"}, {orv::Key::F25, "F25"},
    {orv::Key::F26, "F26"}, {orv::Key::F27, "F27"}, {orv::Key::F28, "F28"},
    {orv::Key::F29, "F29"},
    // 60 to 69
    {orv::Key::F30, "F30"}, {orv::Key::F31, "F31"}, {orv::Key::F32, "F32"},
    {orv::Key::F33, "F33"}, {orv::Key::F34, "F34"}, {orv::Key::F35, "F35"},
    {orv::Key::SuperL, "SuperL"}, {orv::Key::SuperR, "SuperR"}, {orv::Key::Menu, "Menu"},
    {orv::Key::HyperL, "HyperL"},
    // 70 to 79
    {orv::Key::HyperR, "HyperR"}, {orv::Key::Help, "Help"},
    {orv::Key::DirectionL, "DirectionL"}, {orv::Key::DirectionR, "DirectionR"},
    {orv::Key::Space, "Space"}, {orv::Key::Exclam, "Exclam"},
    {orv::Key::QuoteDbl, "QuoteDbl"}, {orv::Key::NumberSign, "NumberSign"},
    {orv::Key::Dollar, "Dollar"}, {orv::Key::Percent, "Percent"},
    // 80 to 89
    {orv::Key::Ampersand, "Ampersand"}, {orv::Key::Apostrophe, "Apostrophe"},
    {orv::Key::ParenLeft, "ParenLeft"}, {orv::Key::ParenRight, "ParenRight"},
    {orv::Key::Asterisk, "Asterisk"}, {orv::Key::Plus, "Plus"}, {orv::Key::Comma, "Comma"},
    {orv::Key::Minus, "Minus"}, {orv::Key::Period, "Period"}, {orv::Key::Slash, "Slash"},
    // 90 to 99
    {orv::Key::Digit0, "0"}, {orv::Key::Digit1, "1"}, {orv::Key::Digit2, "2"},
    {orv::Key::Digit3, "3"}, {orv::Key::Digit4, "4"}, {orv::Key::Digit5, "5"},
    {orv::Key::Digit6, "6"}, {orv::Key::Digit7, "7"}, {orv::Key::Digit8, "8"},
    {orv::Key::Digit9, "9"},
    // 100 to 109
    {orv::Key::Colon, "Colon"}, {orv::Key::Semicolon, "Semicolon"}, {orv::Key::Less, "Less"},
    {orv::Key::Equal, "Equal"}, {orv::Key::Greater, "Greater"},
    {orv::Key::Question, "Question"}, {orv::Key::At, "At"}, {orv::Key::A, "A"},
    {orv::Key::B, "B"}, {orv::Key::C, "C"},
    // 110 to 119
    {orv::Key::D, "D"}, {orv::Key::E, "E"}, {orv::Key::F, "F"}, {orv::Key::G, "G"},
    {orv::Key::H, "H"}, {orv::Key::I, "I"}, {orv::Key::J, "J"}, {orv::Key::K, "K"},
    {orv::Key::L, "L"}, {orv::Key::M, "M"},
    // 120 to 129
    {orv::Key::N, "N"}, {orv::Key::O, "O"}, {orv::Key::P, "P"}, {orv::Key::Q, "Q"},
    {orv::Key::R, "R"}, {orv::Key::S, "S"}, {orv::Key::T, "T"}, {orv::Key::U, "U"},
    {orv::Key::V, "V"}, {orv::Key::W, "W"},
    // 130 to 139
    {orv::Key::X, "X"}, {orv::Key::Y, "Y"}, {orv::Key::Z, "Z"},
    {orv::Key::BracketLeft, "BracketLeft"}, {orv::Key::Backslash, "Backslash"},
    {orv::Key::BracketRight, "BracketRight"}, {orv::Key::AsciiCircum, "AsciiCircum"},
    {orv::Key::Underscore, "Underscore"}, {orv::Key::QuoteLeft, "QuoteLeft"},
    {orv::Key::BraceLeft, "BraceLeft"},
    // 140 to 149
    {orv::Key::Bar, "Bar"}, {orv::Key::BraceRight, "BraceRight"},
    {orv::Key::AsciiTilde, "AsciiTilde"}, {orv::Key::Nobreakspace, "Nobreakspace"},
    {orv::Key::Exclamdown, "Exclamdown"}, {orv::Key::Cent, "Cent"},
    {orv::Key::Sterling, "Sterling"}, {orv::Key::Currency, "Currency"},
    {orv::Key::Yen, "Yen"}, {orv::Key::Brokenbar, "Brokenbar"},
    // 150 to 159
    {orv::Key::Section, "Section"}, {orv::Key::Diaeresis, "Diaeresis"},
    {orv::Key::Copyright, "Copyright"}, {orv::Key::Ordfeminine, "Ordfeminine"},
    {orv::Key::Guillemotleft, "Guillemotleft"}, {orv::Key::Notsign, "Notsign"},
    {orv::Key::Hyphen, "Hyphen"}, {orv::Key::Registered, "Registered"},
    {orv::Key::Macron, "Macron"}, {orv::Key::Degree, "Degree"},
    // 160 to 169
    {orv::Key::Plusminus, "Plusminus"}, {orv::Key::Twosuperior, "Twosuperior"},
    {orv::Key::Threesuperior, "Threesuperior"}, {orv::Key::Acute, "Acute"},
    {orv::Key::Mu, "Mu"}, {orv::Key::Paragraph, "Paragraph"},
    {orv::Key::Periodcentered, "Periodcentered"}, {orv::Key::Cedilla, "Cedilla"},
    {orv::Key::Onesuperior, "Onesuperior"}, {orv::Key::Masculine, "Masculine"},
    // 170 to 179
    {orv::Key::Guillemotright, "Guillemotright"}, {orv::Key::Onequarter, "Onequarter"},
    {orv::Key::Onehalf, "Onehalf"}, {orv::Key::Threequarters, "Threequarters"},
    {orv::Key::Questiondown, "Questiondown"}, {orv::Key::Agrave, "Agrave"},
    {orv::Key::Aacute, "Aacute"}, {orv::Key::Acircumflex, "Acircumflex"},
    {orv::Key::Atilde, "Atilde"}, {orv::Key::Adiaeresis, "Adiaeresis"},
    // 180 to 189
    {orv::Key::Aring, "Aring"}, {orv::Key::Ae, "Ae"}, {orv::Key::Ccedilla, "Ccedilla"},
    {orv::Key::Egrave, "Egrave"}, {orv::Key::Eacute, "Eacute"},
    {orv::Key::Ecircumflex, "Ecircumflex"}, {orv::Key::Ediaeresis, "Ediaeresis"},
    {orv::Key::Igrave, "Igrave"}, {orv::Key::Iacute, "Iacute"},
    {orv::Key::Icircumflex, "Icircumflex"},
    // 190 to 199
    {orv::Key::Idiaeresis, "Idiaeresis"}, {orv::Key::Eth, "Eth"}, {orv::Key::Ntilde, "Ntilde"},
    {orv::Key::Ograve, "Ograve"}, {orv::Key::Oacute, "Oacute"},
    {orv::Key::Ocircumflex, "Ocircumflex"}, {orv::Key::Otilde, "Otilde"},
    {orv::Key::Odiaeresis, "Odiaeresis"}, {orv::Key::Multiply, "Multiply"},
    {orv::Key::Ooblique, "Ooblique"},
    // 200 to 209
    {orv::Key::Ugrave, "Ugrave"}, {orv::Key::Uacute, "Uacute"},
    {orv::Key::Ucircumflex, "Ucircumflex"}, {orv::Key::Udiaeresis, "Udiaeresis"},
    {orv::Key::Yacute, "Yacute"}, {orv::Key::Thorn, "Thorn"}, {orv::Key::Ssharp, "Ssharp"},
    {orv::Key::Division, "Division"}, {orv::Key::Ydiaeresis, "Ydiaeresis"},
    {orv::Key::MultiKey, "MultiKey"},
    // 210 to 219
    {orv::Key::Codeinput, "Codeinput"}, {orv::Key::SingleCandidate, "SingleCandidate"},
    {orv::Key::MultipleCandidate, "MultipleCandidate"},
    {orv::Key::PreviousCandidate, "PreviousCandidate"}, {orv::Key::ModeSwitch, "ModeSwitch"},
    {orv::Key::Kanji, "Kanji"}, {orv::Key::Muhenkan, "Muhenkan"},
    {orv::Key::Henkan, "Henkan"}, {orv::Key::Romaji, "Romaji"},
    {orv::Key::Hiragana, "Hiragana"},
    // 220 to 229
    {orv::Key::Katakana, "Katakana"}, {orv::Key::HiraganaKatakana, "HiraganaKatakana"},
    {orv::Key::Zenkaku, "Zenkaku"}, {orv::Key::Hankaku, "Hankaku"},
    {orv::Key::ZenkakuHankaku, "ZenkakuHankaku"}, {orv::Key::Touroku, "Touroku"},
    {orv::Key::Massyo, "Massyo"}, {orv::Key::KanaLock, "KanaLock"},
    {orv::Key::KanaShift, "KanaShift"}, {orv::Key::EisuShift, "EisuShift"},
    // 230 to 239
    {orv::Key::EisuToggle, "EisuToggle"}, {orv::Key::Hangul, "Hangul"},
    {orv::Key::HangulStart, "HangulStart"}, {orv::Key::HangulEnd, "HangulEnd"},
    {orv::Key::HangulHanja, "HangulHanja"}, {orv::Key::HangulJamo, "HangulJamo"},
    {orv::Key::HangulRomaja, "HangulRomaja"}, {orv::Key::HangulJeonja, "HangulJeonja"},
    {orv::Key::HangulBanja, "HangulBanja"}, {orv::Key::HangulPreHanja, "HangulPreHanja"},
    // 240 to 249
    {orv::Key::HangulPostHanja, "HangulPostHanja"}, {orv::Key::HangulSpecial, "HangulSpecial"},
    {orv::Key::DeadGrave, "DeadGrave"}, {orv::Key::DeadAcute, "DeadAcute"},
    {orv::Key::DeadCircumflex, "DeadCircumflex"}, {orv::Key::DeadTilde, "DeadTilde"},
    {orv::Key::DeadMacron, "DeadMacron"}, {orv::Key::DeadBreve, "DeadBreve"},
    {orv::Key::DeadAbovedot, "DeadAbovedot"}, {orv::Key::DeadDiaeresis, "DeadDiaeresis"},
    // 250 to 259
    {orv::Key::DeadAbovering, "DeadAbovering"},
    {orv::Key::DeadDoubleacute, "DeadDoubleacute"}, {orv::Key::DeadCaron, "DeadCaron"},
    {orv::Key::DeadCedilla, "DeadCedilla"}, {orv::Key::DeadOgonek, "DeadOgonek"},
    {orv::Key::DeadIota, "DeadIota"}, {orv::Key::DeadVoicedSound, "DeadVoicedSound"},
    {orv::Key::DeadSemivoicedSound, "DeadSemivoicedSound"},
    {orv::Key::DeadBelowdot, "DeadBelowdot"}, {orv::Key::DeadHook, "DeadHook"},
    // 260 to 269
    {orv::Key::DeadHorn, "DeadHorn"}, {orv::Key::Back, "Back"},
    {orv::Key::Forward, "Forward"}, {orv::Key::Stop, "Stop"}, {orv::Key::Refresh, "Refresh"},
    {orv::Key::VolumeDown, "VolumeDown"}, {orv::Key::VolumeMute, "VolumeMute"},
    {orv::Key::VolumeUp, "VolumeUp"}, {orv::Key::BassBoost, "BassBoost"},
    {orv::Key::BassUp, "BassUp"},
    // 270 to 279
    {orv::Key::BassDown, "BassDown"}, {orv::Key::TrebleUp, "TrebleUp"},
    {orv::Key::TrebleDown, "TrebleDown"}, {orv::Key::MediaPlay, "MediaPlay"},
    {orv::Key::MediaStop, "MediaStop"}, {orv::Key::MediaPrevious, "MediaPrevious"},
    {orv::Key::MediaNext, "MediaNext"}, {orv::Key::MediaRecord, "MediaRecord"},
    {orv::Key::HomePage, "HomePage"}, {orv::Key::Favorites, "Favorites"},
    // 280 to 289
    {orv::Key::Search, "Search"}, {orv::Key::Standby, "Standby"},
    {orv::Key::OpenUrl, "OpenUrl"}, {orv::Key::LaunchMail, "LaunchMail"},
    {orv::Key::LaunchMedia, "LaunchMedia"}, {orv::Key::Launch0, "Launch0"},
    {orv::Key::Launch1, "Launch1"}, {orv::Key::Launch2, "Launch2"},
    {orv::Key::Launch3, "Launch3"}, {orv::Key::Launch4, "Launch4"},
    // 290 to 299
    {orv::Key::Launch5, "Launch5"}, {orv::Key::Launch6, "Launch6"},
    {orv::Key::Launch7, "Launch7"}, {orv::Key::Launch8, "Launch8"},
    {orv::Key::Launch9, "Launch9"}, {orv::Key::LaunchA, "LaunchA"},
    {orv::Key::LaunchB, "LaunchB"}, {orv::Key::LaunchC, "LaunchC"},
    {orv::Key::LaunchD, "LaunchD"}, {orv::Key::LaunchE, "LaunchE"},
    // 300 to 309
    {orv::Key::LaunchF, "LaunchF"}, {orv::Key::MediaLast, "MediaLast"},
    {orv::Key::Call, "Call"}, {orv::Key::Context1, "Context1"},
    {orv::Key::Context2, "Context2"}, {orv::Key::Context3, "Context3"},
    {orv::Key::Context4, "Context4"}, {orv::Key::Flip, "Flip"}, {orv::Key::Hangup, "Hangup"},
    {orv::Key::No, "No"},
    // 310 to 311
    {orv::Key::Select, "Select"}, {orv::Key::Yes, "Yes"},
    // clang-format on
};

// Codes run from 0 to 311. The count is written out, not taken from the table, so that it checks
// the table's length. A new key at the end needs a row, a higher count here, and new values in the
// test of codes that have no key, which uses 312 and 313.
constexpr std::size_t kKeyCount = 312;
// The loop over the codes indexes the table up to kKeyCount, so a missing row would be read past
// the end; this stops the build instead. Two errors that cancel out, such as one row missing and
// another doubled, pass here and are caught by the test that compares positions.
static_assert(std::size(kExpectedKeys) == kKeyCount);

// Fixed ASCII ranges give the same answer under any locale, which std::isalnum does not promise.
// Bytes above 127 are refused whether char is signed or not, and so are spaces and the angle
// brackets of "<unknown>".
bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

TEST(KeyTest, EveryCodeHasItsEnumeratorAndItsName)
{
    for (std::size_t code = 0; code < kKeyCount; ++code) {
        const KeyRow& row = kExpectedKeys[code];
        // The trace adds the code and the expected name to the message of either check below,
        // which otherwise would not tell which row failed.
        SCOPED_TRACE("code " + std::to_string(code) + ", \"" + std::string(row.name) + "\"");
        // The two checks fail for different reasons. If the enumerators B and C changed places,
        // this one would report codes 108 and 109, even with the names still in the right order.
        EXPECT_EQ(static_cast<std::size_t>(row.key), code) << "enumerator out of place";
        // The lookup uses the raw code and not row.key, so a misplaced enumerator does not also
        // show up as a wrong name.
        EXPECT_EQ(orv::keyName(static_cast<orv::Key>(code)), row.name);
    }
}

TEST(KeyTest, NamesAreUniqueAndShortAsciiAlphanumerics)
{
    std::set<std::string> seen;
    // The loop variable is signed 32-bit, like the enum's underlying type. The names come from the
    // library alone here, without the expected table.
    for (std::int32_t code = 0; code < static_cast<std::int32_t>(kKeyCount); ++code) {
        const std::string name = orv::keyName(static_cast<orv::Key>(code));
        SCOPED_TRACE("code " + std::to_string(code) + ", \"" + name + "\"");
        // insert() reports false in `second` when the name is already in the set, so the later of
        // two codes with the same name is the one reported.
        EXPECT_TRUE(seen.insert(name).second) << "name given twice";
        EXPECT_GE(name.size(), 1U);
        // The longest name sets the limit: "DeadSemivoicedSound" has 4 + 10 + 5 = 19 characters. A
        // longer name for a new key means raising this number.
        EXPECT_LE(name.size(), 19U);
        // This also catches a code that has no name, since "<unknown>" contains characters that
        // are not allowed. The offending character is printed as a number because it may not be
        // printable.
        for (const char c : name)
            EXPECT_TRUE(isAsciiLetterOrDigit(c)) << "character " << int(c);
    }
}

TEST(KeyTest, ValuesOutsideTheCodesAreUnknownNotTheUnknownKey)
{
    // 312 is the first value past the last code and -1 the last one before the first, so an
    // off-by-one in a range check shows here. The two limits of the type would expose a check that
    // only works near the valid range.
    for (const std::int32_t value : {312, 313, -1, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()}) {
        SCOPED_TRACE("value " + std::to_string(value));
        EXPECT_EQ(orv::keyName(static_cast<orv::Key>(value)), "<unknown>");
    }
    // Key::Unknown is an ordinary key, code 1, with a name of its own. The angle brackets are what
    // tells a value without a key from this one.
    EXPECT_EQ(orv::keyName(orv::Key::Unknown), "Unknown");
}

TEST(KeyTest, EachCallReturnsAFreshCopy)
{
    // This string belongs to the test. Overwriting its first character and then making it longer
    // must not reach whatever keyName() answers from, so the next call for the same key still
    // gives the original name.
    std::string first = orv::keyName(orv::Key::Ssharp);
    first[0] = 'X';
    first += "tail";
    EXPECT_EQ(orv::keyName(orv::Key::Ssharp), "Ssharp");
    EXPECT_EQ(orv::keyName(orv::Key::Ssharp), orv::keyName(orv::Key::Ssharp));
}

struct ModifierCase {
    // A plain integer and not a Modifier, so that a case can also set bits that have no flag.
    std::uint32_t modifiers;
    // The expected text has one space between names and none at either end; it is empty when no
    // named bit is set.
    std::string_view names;
};

// GoogleTest uses this to print a case; without it the parameter would appear as raw bytes.
// std::hex stays in force on a stream, so std::dec puts it back for whatever is printed next. The
// case for 0x3 reads 0x3 -> "Shift Control".
std::ostream& operator<<(std::ostream& out, const ModifierCase& c)
{
    return out << "0x" << std::hex << c.modifiers << std::dec << " -> \"" << c.names << '"';
}

// Empty on purpose: it only carries the parameter type, and each case of the list below becomes a
// test of its own.
class KeyboardModifierNames : public ::testing::TestWithParam<ModifierCase> {};

TEST_P(KeyboardModifierNames, ListsTheNamedBitsInTableOrder)
{
    // The whole text is compared, so a wrong order, a doubled space or a trailing one fails as
    // surely as a wrong name.
    EXPECT_EQ(orv::keyboardModifierNames(GetParam().modifiers), GetParam().names);
}

// The names follow the bits from the lowest up: 0x1 Shift, 0x2 Control, 0x4 Alt, 0x8 Meta, 0x10
// Keypad. So 0xA = 8 + 2 gives "Control Meta" and 0x18 = 16 + 8 gives "Meta Keypad". Bits from
// 0x20 upwards have no name and are passed over: 0x21 gives just "Shift", 0xffffffe0 gives
// nothing, and 0xffffffff gives the same five names as 0x1F.
INSTANTIATE_TEST_SUITE_P(
    KeyTest, KeyboardModifierNames,
    ::testing::Values(ModifierCase{0x0, ""}, ModifierCase{0x20, ""}, ModifierCase{0xffffffe0, ""},
                      ModifierCase{0x1, "Shift"}, ModifierCase{0x21, "Shift"},
                      ModifierCase{0x3, "Shift Control"}, ModifierCase{0xC, "Alt Meta"},
                      ModifierCase{0xA, "Control Meta"}, ModifierCase{0x18, "Meta Keypad"},
                      ModifierCase{0x10, "Keypad"},
                      ModifierCase{0x1F, "Shift Control Alt Meta Keypad"},
                      ModifierCase{0xffffffff, "Shift Control Alt Meta Keypad"}));

}  // namespace
