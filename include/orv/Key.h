// orv/Key.h - key codes, modifier bits and their names
//
// Key enumerates the 312 keys an input event can report, with the dense codes 0 to 311;
// keyName() gives each code its fixed name ("Escape", "F1", "A", "Ssharp", ...) and
// "<unknown>" for any other value. The modifier set of an input event is a plain 32-bit
// bit set; five of its bits have names, which keyboardModifierNames() lists in a fixed order:
//
//     orv::keyName(orv::Key::PageUp);                                   // "PageUp"
//     orv::keyboardModifierNames(orv::ShiftModifier | orv::AltModifier);  // "Shift Alt"
//
// The code of a character key is its place in the list, not its character code: Key::A is
// 107 and Key::Digit0 is 90. Both functions may be called from any thread.

#ifndef ORV_KEY_H
#define ORV_KEY_H

#include <orv/Export.h>

#include <cstdint>
#include <string>

namespace orv {

/// The key codes, 0 to 311 without gaps, each with exactly one name (see keyName()).
///
/// Enumerators are the names themselves, except for the digit keys, Digit0 to Digit9
/// (named "0" to "9"), and code 0, NoKey (named "None", which window-system headers
/// define as a macro). Any other value of the underlying type may still be stored in an
/// event; it simply has no name.
enum class Key : std::int32_t {
    // clang-format off
    // 0 to 30: editing, navigation and modifier keys
    NoKey, Unknown, Escape, Tab, Backtab, Backspace, Return, Enter, Insert, Delete,
    Pause, Print, PrintScreen, SysReq, Clear, Home, End, Left, Up, Right,
    Down, PageUp, PageDown, Shift, Control, Meta, Alt, AltGr, CapsLock, NumLock,
    ScrollLock,
    // 31 to 65: function keys
    F1, F2, F3, F4, F5, F6, F7, F8, F9,
    F10, F11, F12, F13, F14, F15, F16, F17, F18, F19,
    F20, F21, F22, F23, F24, F25, F26, F27, F28, F29,
    F30, F31, F32, F33, F34, F35,
    // 66 to 73: further system keys
    SuperL, SuperR, Menu, HyperL,
    HyperR, Help, DirectionL, DirectionR,
    // 74 to 142: printable ASCII from the space to the tilde, no lower-case letters
    Space, Exclam, QuoteDbl, NumberSign, Dollar, Percent,
    Ampersand, Apostrophe, ParenLeft, ParenRight, Asterisk, Plus, Comma, Minus, Period, Slash,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Colon, Semicolon, Less, Equal, Greater, Question, At, A, B, C,
    D, E, F, G, H, I, J, K, L, M,
    N, O, P, Q, R, S, T, U, V, W,
    X, Y, Z, BracketLeft, Backslash, BracketRight, AsciiCircum, Underscore, QuoteLeft, BraceLeft,
    Bar, BraceRight, AsciiTilde,
    // 143 to 208: Latin-1 from the no-break space to the sharp s, then division and y diaeresis
    Nobreakspace, Exclamdown, Cent, Sterling, Currency, Yen, Brokenbar,
    Section, Diaeresis, Copyright, Ordfeminine, Guillemotleft, Notsign, Hyphen, Registered,
    Macron, Degree,
    Plusminus, Twosuperior, Threesuperior, Acute, Mu, Paragraph, Periodcentered, Cedilla,
    Onesuperior, Masculine,
    Guillemotright, Onequarter, Onehalf, Threequarters, Questiondown, Agrave, Aacute,
    Acircumflex, Atilde, Adiaeresis,
    Aring, Ae, Ccedilla, Egrave, Eacute, Ecircumflex, Ediaeresis, Igrave, Iacute, Icircumflex,
    Idiaeresis, Eth, Ntilde, Ograve, Oacute, Ocircumflex, Otilde, Odiaeresis, Multiply, Ooblique,
    Ugrave, Uacute, Ucircumflex, Udiaeresis, Yacute, Thorn, Ssharp, Division, Ydiaeresis,
    // 209 to 241: input methods (composing, candidates, Japanese and Korean input)
    MultiKey,
    Codeinput, SingleCandidate, MultipleCandidate, PreviousCandidate, ModeSwitch, Kanji,
    Muhenkan, Henkan, Romaji, Hiragana,
    Katakana, HiraganaKatakana, Zenkaku, Hankaku, ZenkakuHankaku, Touroku, Massyo, KanaLock,
    KanaShift, EisuShift,
    EisuToggle, Hangul, HangulStart, HangulEnd, HangulHanja, HangulJamo, HangulRomaja,
    HangulJeonja, HangulBanja, HangulPreHanja,
    HangulPostHanja, HangulSpecial,
    // 242 to 260: dead keys
    DeadGrave, DeadAcute, DeadCircumflex, DeadTilde, DeadMacron, DeadBreve, DeadAbovedot,
    DeadDiaeresis,
    DeadAbovering, DeadDoubleacute, DeadCaron, DeadCedilla, DeadOgonek, DeadIota,
    DeadVoicedSound, DeadSemivoicedSound, DeadBelowdot, DeadHook,
    DeadHorn,
    // 261 to 311: browser, media, launch and telephone keys
    Back, Forward, Stop, Refresh, VolumeDown, VolumeMute, VolumeUp, BassBoost, BassUp,
    BassDown, TrebleUp, TrebleDown, MediaPlay, MediaStop, MediaPrevious, MediaNext, MediaRecord,
    HomePage, Favorites,
    Search, Standby, OpenUrl, LaunchMail, LaunchMedia, Launch0, Launch1, Launch2, Launch3, Launch4,
    Launch5, Launch6, Launch7, Launch8, Launch9, LaunchA, LaunchB, LaunchC, LaunchD, LaunchE,
    LaunchF, MediaLast, Call, Context1, Context2, Context3, Context4, Flip, Hangup, No,
    Select, Yes
    // clang-format on
};

/// The named bits of an input event's modifier set; bits from 0x20 upward have no name and
/// are carried unchanged.
enum Modifier : std::uint32_t {
    ShiftModifier = 0x1,
    ControlModifier = 0x2,
    AltModifier = 0x4,
    MetaModifier = 0x8,
    KeypadModifier = 0x10
};

/// Returns the name of `key`, or "<unknown>" for a value outside the 312 codes.
///
/// The names are looked up in a map built once, on the first call, even when first calls
/// come from several threads at once; later calls only read it. A call from a static
/// destructor after the map has gone at process exit still answers, from the constant table.
/// Throws std::bad_alloc. A failure while the map is built on the first call keeps nothing of
/// it: the next call builds it afresh, and its answers are the full ones.
ORV_EXPORT const std::string keyName(Key key);

/// Returns the names of the named bits in `modifiers`, in the order Shift, Control, Alt,
/// Meta, Keypad, separated by single spaces; empty when no named bit is set.
///
/// Bits without a name are ignored. Throws std::bad_alloc; nothing is kept between calls.
ORV_EXPORT const std::string keyboardModifierNames(std::uint32_t modifiers);

}  // namespace orv

#endif  // ORV_KEY_H
