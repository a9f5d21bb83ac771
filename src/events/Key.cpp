// Key.cpp - the key-name table, its lookup map and the modifier names

#include <orv/Key.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <map>
#include <string_view>

namespace orv {

namespace {

// Turns key codes and modifier masks into text. One constant table pairs the key codes with their
// names and feeds both lookup paths: keyName normally searches a map that is filled from the table
// on first use, and indexes the table itself once the map has been destroyed at exit. Both paths
// give the same text for the same code, including the placeholder for a code without a row. An
// atomic flag, set by the destructor of the map's holder, decides which path a call takes.
// keyboardModifierNames uses neither; it walks its own small table of bits.
struct KeyNameRow {
    // Must equal the row's position in kKeyNameTable, because the fallback lookup reaches a row by
    // index and never compares this field.
    Key code;
    // A view that owns no characters. The rows point it at string literals, which last for the
    // whole program, so names can still be read while other statics are being destroyed.
    std::string_view name;
};

// Must grow with the table. With too many rows the initialiser does not compile; with too few, the
// left-over rows are zero-filled, their code 0 differs from their index, and the assertion below
// fails.
constexpr std::size_t kKeyCount = 312;

// Every key code with its name, in ascending code order. A constant: loading the library
// builds nothing, and keyName can fall back on it when the map is gone.
constexpr std::array<KeyNameRow, kKeyCount> kKeyNameTable{{
    // clang-format off
    {Key::NoKey, "None"}, {Key::Unknown, "Unknown"}, {Key::Escape, "Escape"}, {Key::Tab, "Tab"},
    {Key::Backtab, "Backtab"}, {Key::Backspace, "Backspace"}, {Key::Return, "Return"},
    {Key::Enter, "Enter"}, {Key::Insert, "Insert"}, {Key::Delete, "Delete"},
    {Key::Pause, "Pause"}, {Key::Print, "Print"}, {Key::PrintScreen, "PrintScreen"},
    {Key::SysReq, "SysReq"}, {Key::Clear, "Clear"}, {Key::Home, "Home"}, {Key::End, "End"},
    {Key::Left, "Left"}, {Key::Up, "Up"}, {Key::Right, "Right"},
    {Key::Down, "Down"}, {Key::PageUp, "PageUp"}, {Key::PageDown, "PageDown"},
    {Key::Shift, "Shift"}, {Key::Control, "Control"}, {Key::Meta, "Meta"}, {Key::Alt, "Alt"},
    {Key::AltGr, "AltGr"}, {Key::CapsLock, "CapsLock"}, {Key::NumLock, "NumLock"},
    {Key::ScrollLock, "ScrollLock"}, {Key::F1, "F1"}, {Key::F2, "F2"}, {Key::F3, "F3"},
    {Key::F4, "F4"}, {Key::F5, "F5"}, {Key::F6, "F6"}, {Key::F7, "F7"}, {Key::F8, "F8"},
    {Key::F9, "F9"},
    {Key::F10, "F10"}, {Key::F11, "F11"}, {Key::F12, "F12"}, {Key::F13, "F13"},
    {Key::F14, "F14"}, {Key::F15, "F15"}, {Key::F16, "F16"}, {Key::F17, "F17"},
    {Key::F18, "F18"}, {Key::F19, "F19"},
    {Key::F20, "F20"}, {Key::F21, "F21"}, {Key::F22, "F22"}, {Key::F23, "F23"},
    {Key::F24, "F24"}, {Key::F25, "F25"}, {Key::F26, "F26"}, {Key::F27, "F27"},
    {Key::F28, "F28"}, {Key::F29, "F29"},
    {Key::F30, "F30"}, {Key::F31, "F31"}, {Key::F32, "F32"}, {Key::F33, "F33"},
    {Key::F34, "F34"}, {Key::F35, "F35"}, {Key::SuperL, "SuperL"}, {Key::SuperR, "SuperR"},
    {Key::Menu, "Menu"}, {Key::HyperL, "HyperL"},
    {Key::HyperR, "HyperR"}, {Key::Help, "Help"}, {Key::DirectionL, "DirectionL"},
    {Key::DirectionR, "DirectionR"}, {Key::Space, "Space"}, {Key::Exclam, "Exclam"},
    {Key::QuoteDbl, "QuoteDbl"}, {Key::NumberSign, "NumberSign"}, {Key::Dollar, "Dollar"},
    {Key::Percent, "Percent"},
    {Key::Ampersand, "Ampersand"}, {Key::Apostrophe, "Apostrophe"},
    {Key::ParenLeft, "ParenLeft"}, {Key::ParenRight, "ParenRight"},
    {Key::Asterisk, "Asterisk"}, {Key::Plus, "Plus"}, {Key::Comma, "Comma"},
    {Key::Minus, "Minus"}, {Key::Period, "Period"}, {Key::Slash, "Slash"},
    {Key::Digit0, "0"}, {Key::Digit1, "1"}, {Key::Digit2, "2"}, {Key::Digit3, "3"},
    {Key::Digit4, "4"}, {Key::Digit5, "5"}, {Key::Digit6, "6"}, {Key::Digit7, "7"},
    {Key::Digit8, "8"}, {Key::Digit9, "9"},
    {Key::Colon, "Colon"}, {Key::Semicolon, "Semicolon"}, {Key::Less, "Less"},
    {Key::Equal, "Equal"}, {Key::Greater, "Greater"}, {Key::Question, "Question"},
    {Key::At, "At"}, {Key::A, "A"}, {Key::B, "B"}, {Key::C, "C"},
    {Key::D, "D"}, {Key::E, "E"}, {Key::F, "F"}, {Key::G, "G"}, {Key::H, "H"},
    {Key::I, "I"}, {Key::J, "J"}, {Key::K, "K"}, {Key::L, "L"}, {Key::M, "M"},
    {Key::N, "N"}, {Key::O, "O"}, {Key::P, "P"}, {Key::Q, "Q"}, {Key::R, "R"},
    {Key::S, "S"}, {Key::T, "T"}, {Key::U, "U"}, {Key::V, "V"}, {Key::W, "W"},
    {Key::X, "X"}, {Key::Y, "Y"}, {Key::Z, "Z"}, {Key::BracketLeft, "BracketLeft"},
    {Key::Backslash, "Backslash"}, {Key::BracketRight, "BracketRight"},
    {Key::AsciiCircum, "AsciiCircum"}, {Key::Underscore, "Underscore"},
    {Key::QuoteLeft, "QuoteLeft"}, {Key::BraceLeft, "BraceLeft"},
    {Key::Bar, "Bar"}, {Key::BraceRight, "BraceRight"}, {Key::AsciiTilde, "AsciiTilde"},
    {Key::Nobreakspace, "Nobreakspace"}, {Key::Exclamdown, "Exclamdown"}, {Key::Cent, "Cent"},
    {Key::Sterling, "Sterling"}, {Key::Currency, "Currency"}, {Key::Yen, "Yen"},
    {Key::Brokenbar, "Brokenbar"},
    {Key::Section, "Section"}, {Key::Diaeresis, "Diaeresis"}, {Key::Copyright, "Copyright"},
    {Key::Ordfeminine, "Ordfeminine"}, {Key::Guillemotleft, "Guillemotleft"},
    {Key::Notsign, "Notsign"}, {Key::Hyphen, "Hyphen"}, {Key::Registered, "Registered"},
    {Key::Macron, "Macron"}, {Key::Degree, "Degree"},
    {Key::Plusminus, "Plusminus"}, {Key::Twosuperior, "Twosuperior"},
    {Key::Threesuperior, "Threesuperior"}, {Key::Acute, "Acute"}, {Key::Mu, "Mu"},
    {Key::Paragraph, "Paragraph"}, {Key::Periodcentered, "Periodcentered"},
    {Key::Cedilla, "Cedilla"}, {Key::Onesuperior, "Onesuperior"},
    {Key::Masculine, "Masculine"},
    {Key::Guillemotright, "Guillemotright"}, {Key::Onequarter, "Onequarter"},
    {Key::Onehalf, "Onehalf"}, {Key::Threequarters, "Threequarters"},
    {Key::Questiondown, "Questiondown"}, {Key::Agrave, "Agrave"}, {Key::Aacute, "Aacute"},
    {Key::Acircumflex, "Acircumflex"}, {Key::Atilde, "Atilde"},
    {Key::Adiaeresis, "Adiaeresis"},
    {Key::Aring, "Aring"}, {Key::Ae, "Ae"}, {Key::Ccedilla, "Ccedilla"},
    {Key::Egrave, "Egrave"}, {Key::Eacute, "Eacute"}, {Key::Ecircumflex, "Ecircumflex"},
    {Key::Ediaeresis, "Ediaeresis"}, {Key::Igrave, "Igrave"}, {Key::Iacute, "Iacute"},
    {Key::Icircumflex, "Icircumflex"},
    {Key::Idiaeresis, "Idiaeresis"}, {Key::Eth, "Eth"}, {Key::Ntilde, "Ntilde"},
    {Key::Ograve, "Ograve"}, {Key::Oacute, "Oacute"}, {Key::Ocircumflex, "Ocircumflex"},
    {Key::Otilde, "Otilde"}, {Key::Odiaeresis, "Odiaeresis"}, {Key::Multiply, "Multiply"},
    {Key::Ooblique, "Ooblique"},
    {Key::Ugrave, "Ugrave"}, {Key::Uacute, "Uacute"}, {Key::Ucircumflex, "Ucircumflex"},
    {Key::Udiaeresis, "Udiaeresis"}, {Key::Yacute, "Yacute"}, {Key::Thorn, "Thorn"},
    {Key::Ssharp, "Ssharp"}, {Key::Division, "Division"}, {Key::Ydiaeresis, "Ydiaeresis"},
    {Key::MultiKey, "MultiKey"},
    {Key::Codeinput, "Codeinput"}, {Key::SingleCandidate, "SingleCandidate"},
    {Key::MultipleCandidate, "MultipleCandidate"},
    {Key::PreviousCandidate, "PreviousCandidate"}, {Key::ModeSwitch, "ModeSwitch"},
    {Key::Kanji, "Kanji"}, {Key::Muhenkan, "Muhenkan"}, {Key::Henkan, "Henkan"},
    {Key::Romaji, "Romaji"}, {Key::Hiragana, "Hiragana"},
    {Key::Katakana, "Katakana"}, {Key::HiraganaKatakana, "HiraganaKatakana"},
    {Key::Zenkaku, "Zenkaku"}, {Key::Hankaku, "Hankaku"},
    {Key::ZenkakuHankaku, "ZenkakuHankaku"}, {Key::Touroku, "Touroku"},
    {Key::Massyo, "Massyo"}, {Key::KanaLock, "KanaLock"}, {Key::KanaShift, "KanaShift"},
    {Key::EisuShift, "EisuShift"},
    {Key::EisuToggle, "EisuToggle"}, {Key::Hangul, "Hangul"},
    {Key::HangulStart, "HangulStart"}, {Key::HangulEnd, "HangulEnd"},
    {Key::HangulHanja, "HangulHanja"}, {Key::HangulJamo, "HangulJamo"},
    {Key::HangulRomaja, "HangulRomaja"}, {Key::HangulJeonja, "HangulJeonja"},
    {Key::HangulBanja, "HangulBanja"}, {Key::HangulPreHanja, "HangulPreHanja"},
    {Key::HangulPostHanja, "HangulPostHanja"}, {Key::HangulSpecial, "HangulSpecial"},
    {Key::DeadGrave, "DeadGrave"}, {Key::DeadAcute, "DeadAcute"},
    {Key::DeadCircumflex, "DeadCircumflex"}, {Key::DeadTilde, "DeadTilde"},
    {Key::DeadMacron, "DeadMacron"}, {Key::DeadBreve, "DeadBreve"},
    {Key::DeadAbovedot, "DeadAbovedot"}, {Key::DeadDiaeresis, "DeadDiaeresis"},
    {Key::DeadAbovering, "DeadAbovering"}, {Key::DeadDoubleacute, "DeadDoubleacute"},
    {Key::DeadCaron, "DeadCaron"}, {Key::DeadCedilla, "DeadCedilla"},
    {Key::DeadOgonek, "DeadOgonek"}, {Key::DeadIota, "DeadIota"},
    {Key::DeadVoicedSound, "DeadVoicedSound"},
    {Key::DeadSemivoicedSound, "DeadSemivoicedSound"}, {Key::DeadBelowdot, "DeadBelowdot"},
    {Key::DeadHook, "DeadHook"},
    {Key::DeadHorn, "DeadHorn"}, {Key::Back, "Back"}, {Key::Forward, "Forward"},
    {Key::Stop, "Stop"}, {Key::Refresh, "Refresh"}, {Key::VolumeDown, "VolumeDown"},
    {Key::VolumeMute, "VolumeMute"}, {Key::VolumeUp, "VolumeUp"},
    {Key::BassBoost, "BassBoost"}, {Key::BassUp, "BassUp"},
    {Key::BassDown, "BassDown"}, {Key::TrebleUp, "TrebleUp"},
    {Key::TrebleDown, "TrebleDown"}, {Key::MediaPlay, "MediaPlay"},
    {Key::MediaStop, "MediaStop"}, {Key::MediaPrevious, "MediaPrevious"},
    {Key::MediaNext, "MediaNext"}, {Key::MediaRecord, "MediaRecord"},
    {Key::HomePage, "HomePage"}, {Key::Favorites, "Favorites"},
    {Key::Search, "Search"}, {Key::Standby, "Standby"}, {Key::OpenUrl, "OpenUrl"},
    {Key::LaunchMail, "LaunchMail"}, {Key::LaunchMedia, "LaunchMedia"},
    {Key::Launch0, "Launch0"}, {Key::Launch1, "Launch1"}, {Key::Launch2, "Launch2"},
    {Key::Launch3, "Launch3"}, {Key::Launch4, "Launch4"},
    {Key::Launch5, "Launch5"}, {Key::Launch6, "Launch6"}, {Key::Launch7, "Launch7"},
    {Key::Launch8, "Launch8"}, {Key::Launch9, "Launch9"}, {Key::LaunchA, "LaunchA"},
    {Key::LaunchB, "LaunchB"}, {Key::LaunchC, "LaunchC"}, {Key::LaunchD, "LaunchD"},
    {Key::LaunchE, "LaunchE"},
    {Key::LaunchF, "LaunchF"}, {Key::MediaLast, "MediaLast"}, {Key::Call, "Call"},
    {Key::Context1, "Context1"}, {Key::Context2, "Context2"}, {Key::Context3, "Context3"},
    {Key::Context4, "Context4"}, {Key::Flip, "Flip"}, {Key::Hangup, "Hangup"},
    {Key::No, "No"},
    {Key::Select, "Select"}, {Key::Yes, "Yes"},
    // clang-format on
}};

// The table is in code order without gaps, so the fallback lookup may index it directly.
constexpr bool tableIsInCodeOrder()
{
    // Runs at compile time, through the assertion that follows, so the check costs nothing when
    // the program runs.
    for (std::size_t i = 0; i < kKeyNameTable.size(); ++i) {
        // Comparing each code with its index catches a gap, a repetition and a swap alike. If the
        // rows for codes 2 and 3 changed places, index 2 would hold code 3 and the check would
        // stop there. A negative code becomes a huge unsigned value and fails too.
        if (static_cast<std::size_t>(kKeyNameTable[i].code) != i)
            return false;
    }
    // Getting here means the codes run from 0 to kKeyCount - 1, each exactly once.
    return true;
}
// Stops the build when a row is added out of place. Without it, nameFromTable would return a
// neighbouring key's name while the map still gave the right one, so the answer would change
// during exit.
static_assert(tableIsInCodeOrder(), "the key-name table must list every code once, in order");

// The answer of both lookup paths for a code that has no row. It differs from "Unknown", which is
// the proper name of the listed code Key::Unknown.
constexpr std::string_view kUnknownKeyName = "<unknown>";

using KeyNameMap = std::map<Key, std::string>;

// Set when the map is destroyed at exit; from then on keyName answers from the table.
// Constant-initialised, so loading the library runs no code for it.
std::atomic<bool> keyNameMapDestroyed{false};

// Ties the life of the map to the flag, so that the end of one is recorded by the other. The only
// instance is the static in keyNameMap.
struct KeyNameMapHolder {
    KeyNameMapHolder()
    {
        // The last row for a code decides its name; the table holds no repetition.
        for (const KeyNameRow& row : kKeyNameTable)
            names[row.code] = std::string(row.name);
    }
    // Copying is ruled out because destroying a copy would set the flag as well, and would send
    // lookups to the table while the real map was still alive.
    KeyNameMapHolder(const KeyNameMapHolder&) = delete;
    KeyNameMapHolder& operator=(const KeyNameMapHolder&) = delete;
    // A destructor's body runs before the members are destroyed, so the flag is already set when
    // the map starts to free its nodes. A call to keyName made later in the same thread's exit
    // therefore no longer touches the map.
    ~KeyNameMapHolder() { keyNameMapDestroyed.store(true, std::memory_order_release); }

    // Filled by the constructor and not changed afterwards; callers get it only as const, so
    // lookups take no lock.
    KeyNameMap names;
};

// The map, or null once it has been destroyed. It is created and filled inside one
// initialisation of a function-local static: the language runs that exactly once, even when
// the first calls race, and holds every other caller back until the map is complete. If
// filling runs out of memory, nothing is kept and the next call starts afresh.
const KeyNameMap* keyNameMap()
{
    // This test has to come before the static below: once the holder is destroyed, passing its
    // declaration again would not rebuild it, and the pointer returned would lead to a dead map.
    // The acquire load pairs with the release store in the destructor.
    if (keyNameMapDestroyed.load(std::memory_order_acquire))
        return nullptr;
    // Built on the first call, not at load time. Statics are destroyed in the reverse order of
    // their completion, so an object finished before this one outlives it, and its destructor may
    // still ask for a name; that is the case the flag serves.
    static const KeyNameMapHolder holder;
    // The pointer is good only until the holder is destroyed, so callers should fetch it anew for
    // each lookup and not keep it.
    return &holder.names;
}

// Finds the name by position, without allocating or touching the map. The view returned refers to
// static characters, so it stays valid.
std::string_view nameFromTable(Key key)
{
    // Taken as a signed number so that a negative code can be seen and refused before it is
    // converted to an index.
    const auto code = static_cast<std::int32_t>(key);
    // With 312 rows the valid codes are 0 to 311: 311 gives "Yes", while 312 and -1 both give the
    // placeholder. The sign is tested first, so the conversion to size_t only ever sees a value
    // that is not negative.
    if (code < 0 || static_cast<std::size_t>(code) >= kKeyNameTable.size())
        return kUnknownKeyName;
    // No search is needed, as the assertion on the table guarantees that the row at this index
    // belongs to this code.
    return kKeyNameTable[static_cast<std::size_t>(code)].name;
}

// One modifier and its printed name. The position of a row in the table below settles where its
// name appears in the result.
struct ModifierNameRow {
    // A mask tested against the caller's value, not an index, so these rows may stand in any
    // order.
    std::uint32_t bit;
    std::string_view name;
};

// The order of the names in keyboardModifierNames: Alt before Meta, unlike the key codes.
constexpr std::array<ModifierNameRow, 5> kModifierNameTable{{
    {ShiftModifier, "Shift"},
    {ControlModifier, "Control"},
    {AltModifier, "Alt"},
    {MetaModifier, "Meta"},
    {KeypadModifier, "Keypad"},
}};

}  // namespace

// The result is a string of its own, so it stays valid after the map is gone. The first call pays
// for building the whole map; later ones cost a search and a copy.
const std::string keyName(Key key)
{
    const KeyNameMap* names = keyNameMap();
    // Reached during exit. The table holds the same names the map was filled from, so the caller
    // sees no difference.
    if (names == nullptr)
        return std::string(nameFromTable(key));
    const auto found = names->find(key);
    // A code can be cast from any number, so a miss is an ordinary outcome and is answered just as
    // nameFromTable answers it. Using find also leaves the shared map without a new entry.
    if (found == names->end())
        return std::string(kUnknownKeyName);
    return found->second;
}

// Lists the modifiers that are set, separated by single spaces, in table order whatever the values
// of the bits. MetaModifier | ShiftModifier gives "Shift Meta", and 0 gives an empty string.
const std::string keyboardModifierNames(std::uint32_t modifiers)
{
    std::string names;
    for (const ModifierNameRow& row : kModifierNameTable) {
        // Bits that have no row are never looked at, so unknown modifiers are left out silently.
        if ((modifiers & row.bit) == 0)
            continue;
        // The space goes before every name but the first, so none leads or trails. For Control and
        // Keypad the string grows from empty to "Control", then to "Control Keypad".
        if (!names.empty())
            names += ' ';
        names += row.name;
    }
    return names;
}

}  // namespace orv
