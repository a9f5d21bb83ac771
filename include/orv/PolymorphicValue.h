// orv/PolymorphicValue.h - a shared, immutable value of any comparable, printable type
//
// A PolymorphicValue holds a value of almost any type behind one interface: it says whether it
// holds something, gives the text of what it holds, and compares with other values. What it
// holds lives in a Content object that never changes once made, shared by every copy, so a
// copy costs one shared-pointer copy and the held value itself is never copied again:
//
//     orv::PolymorphicValue width = 640;          // holds an int
//     orv::PolymorphicValue title = "Untitled";   // text is held as std::string
//     orv::PolymorphicValue none;                 // empty: toString() is "null"
//
//     std::cout << width << ' ' << title;         // 640 Untitled
//     if (const int* w = width.get<int>())        // the held int, or null
//         resize(*w);
//     width == orv::PolymorphicValue(640);        // true: same type, equal values
//     width == orv::PolymorphicValue(640L);       // false: a long is another type
//
// An application may also give a value a Content class of its own and hand it over through
// the explicit constructor from std::shared_ptr<const Content>.
//
// The comparisons follow their left operand: an empty left value equals nothing, not even
// itself, and a defined one asks its own content, which gets the right operand whole.

#ifndef ORV_POLYMORPHICVALUE_H
#define ORV_POLYMORPHICVALUE_H

#if !defined(__cpp_rtti) && !defined(__GXX_RTTI) && !defined(_CPPRTTI)
#error "orv_util needs run-time type information (compile without -fno-rtti)"
#endif

#include <orv/Export.h>

#include <cstddef>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orv {

namespace detail {

// The type a typed content keeps for a given argument type: text of every kind is kept as
// std::string, everything else as itself.
template <class T>
struct StoredType {
    using Type = T;
};
template <std::size_t N>
struct StoredType<char[N]> {
    using Type = std::string;
};
template <>
struct StoredType<const char*> {
    using Type = std::string;
};
template <>
struct StoredType<char*> {
    using Type = std::string;
};
template <>
struct StoredType<std::string_view> {
    using Type = std::string;
};

template <class T>
inline constexpr bool isText = !std::is_same_v<typename StoredType<T>::Type, T>;

template <class T, class = void>
struct IsEqualityComparable : std::false_type {};
template <class T>
struct IsEqualityComparable<T, std::void_t<decltype(static_cast<bool>(std::declval<const T&>() ==
                                                                      std::declval<const T&>()))>>
        : std::true_type {};

template <class T, class = void>
struct IsPrintable : std::false_type {};
template <class T>
struct IsPrintable<T,
                   std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
        : std::true_type {};

// A pointer to a content object belongs to the custom-content constructor, never to a
// typed content (a raw one included, which would otherwise be held, and leaked, as an address).
template <class T, class Content>
struct IsContentPointer : std::false_type {};
template <class U, class Content>
struct IsContentPointer<std::shared_ptr<U>, Content>
        : std::is_base_of<Content, std::remove_cv_t<U>> {};
template <class U, class Content>
struct IsContentPointer<U*, Content> : std::is_base_of<Content, std::remove_cv_t<U>> {};

// Whether the typed constructor of Value takes a T. Numbers are written with std::to_chars,
// so they need no operator<<; text of every kind is copied into a std::string. A nullptr goes
// to the custom-content constructor and gives an empty value, like a null character pointer.
template <class T, class Value>
struct IsHoldable
        : std::conjunction<
              std::negation<std::is_base_of<Value, T>>,
              std::negation<std::is_same<T, std::nullptr_t>>,
              std::negation<IsContentPointer<T, typename Value::Content>>,
              std::disjunction<std::bool_constant<isText<T>>, std::is_arithmetic<T>,
                               std::conjunction<std::is_copy_constructible<T>,
                                                IsEqualityComparable<T>, IsPrintable<T>>>> {};

// The text of numbers, independent of every locale: decimal integers, and for floating point
// the shortest text that reads back to the same number ("0.1", "1e+100", "-0", "inf", "nan").
ORV_EXPORT std::string integerText(long long value);
ORV_EXPORT std::string integerText(unsigned long long value);
ORV_EXPORT std::string floatingText(float value);
ORV_EXPORT std::string floatingText(double value);
ORV_EXPORT std::string floatingText(long double value);

}  // namespace detail

/// A possibly empty value of any comparable, printable type, held behind one immutable Content.
///
/// Copies share the content, which never changes, so sharing is safe and copying costs one
/// shared-pointer copy; the content is destroyed, once, when its last sharer goes. Copies may
/// live on different threads as far as their content allows (the typed content only reads);
/// one value is not to be assigned on one thread while another thread uses it.
class ORV_EXPORT PolymorphicValue {
public:
    /// What a defined value holds: an immutable object that gives its text and compares itself.
    ///
    /// The library calls only the two constant operations below. An application's own content
    /// class derives from this one and is handed over through the custom-content constructor.
    class ORV_EXPORT Content {
    public:
        virtual ~Content();

        /// The text form of what this content holds.
        ///
        /// An override that cannot make the whole text throws (std::bad_alloc when memory
        /// runs out) instead of returning a part of it.
        virtual std::string toString() const = 0;

        /// Whether `other`, passed whole, counts as equal to this content.
        ///
        /// `other` may be empty, may share this very content, or may hold another class.
        virtual bool equals(const PolymorphicValue& other) const = 0;

    protected:
        /// The content of another value, or null when that value is empty.
        static const Content* contentOf(const PolymorphicValue& value) noexcept;
    };

    /// An empty value.
    PolymorphicValue() noexcept = default;

    /// Holds a copy of `value`, made once, here; converts implicitly.
    ///
    /// Takes every copyable type other than PolymorphicValue that has operator== and
    /// operator<< on a std::ostream, and every number type. Character arrays, `const char*`,
    /// `char*` and std::string_view are held as std::string (a null character pointer gives an
    /// empty value); a `char` gives its character, `signed char` and `unsigned char` give
    /// decimal numbers. Text forms: "true" or "false" for a bool, decimal for integers, the
    /// shortest text that reads back to the same number for floating point, whatever the global
    /// locale; a string gives itself, any other type what its operator<< writes on a fresh
    /// std::ostringstream. Pointers to a Content go to the custom-content constructor instead.
    ///
    /// Throws std::bad_alloc, or whatever copying `value` throws; no content is left behind.
    template <class T, std::enable_if_t<detail::IsHoldable<T, PolymorphicValue>::value, int> = 0>
    PolymorphicValue(const T& value);  // NOLINT(google-explicit-constructor)

    /// Holds the given content, shared with whoever else holds it; a null pointer gives an
    /// empty value.
    explicit PolymorphicValue(std::shared_ptr<const Content> custom) noexcept
            : content(std::move(custom))
    {}

    /// True when this value holds content.
    bool isDefined() const noexcept { return content != nullptr; }

    /// The held value when this holds exactly a `T` made by the typed constructor, else null.
    ///
    /// Text is held as std::string: `get<std::string>()` reads a value made from "abc".
    template <class T>
    const T* get() const;

    /// Whether `other` equals this value: false when this value is empty, otherwise what the
    /// content answers.
    ///
    /// The typed content answers true only for a value of exactly its own type whose held value
    /// compares equal with ==. Exceptions from a content pass through unchanged.
    bool equals(const PolymorphicValue& other) const;

    /// The content's text, or "null" for an empty value.
    ///
    /// Throws std::bad_alloc when the text cannot be made in full, never a shorter text: the
    /// typed content throws it when the stream it writes a held value on goes bad (its buffer
    /// failing to grow). Throws whatever a custom content's toString throws. The value is
    /// unchanged either way.
    const std::string toString() const;

    // The three operators are friends, found only through a PolymorphicValue operand: asking
    // whether some other type of this namespace compares or prints then never considers
    // converting it to a PolymorphicValue, which would ask the typed constructor the same
    // question again.

    /// Same as `a.equals(b)`.
    friend bool operator==(const PolymorphicValue& a, const PolymorphicValue& b)
    {
        return a.equals(b);
    }

    /// The negation of ==: true whenever `a` is empty.
    friend bool operator!=(const PolymorphicValue& a, const PolymorphicValue& b)
    {
        return !a.equals(b);
    }

    /// Writes `value.toString()` with the stream's string insertion, so the field width, fill
    /// and adjustment apply to it as a whole; nothing else is written. Throws what toString
    /// throws, before anything is written. A failure of `out` itself (its buffer cannot grow)
    /// sets its badbit, as any insertion does, and throws only if its exceptions() ask so.
    friend std::ostream& operator<<(std::ostream& out, const PolymorphicValue& value)
    {
        return out << value.toString();
    }

private:
    std::shared_ptr<const Content> content;
};

namespace detail {

/// The content made by the typed constructor: a `T` with its text form and its ==.
template <class T>
class TypedContent final : public PolymorphicValue::Content {
public:
    explicit TypedContent(const T& held) : value(held) {}
    explicit TypedContent(T&& held) : value(std::move(held)) {}

    const T& held() const noexcept { return value; }

    std::string toString() const override
    {
        if constexpr (std::is_same_v<T, bool>) {
            return value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, char>) {
            return std::string(1, value);
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            return integerText(static_cast<long long>(value));
        } else if constexpr (std::is_integral_v<T>) {
            return integerText(static_cast<unsigned long long>(value));
        } else if constexpr (std::is_floating_point_v<T>) {
            return floatingText(value);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return value;
        } else {
            std::ostringstream out;
            out << value;
            // The stream's own insertions take a failure to grow (or any other failure of
            // its buffer) as bad state and write nothing more: the text so far is short.
            if (out.bad())
                throw std::bad_alloc();
            return out.str();
        }
    }

    bool equals(const PolymorphicValue& other) const override
    {
        const auto* typed = dynamic_cast<const TypedContent*>(contentOf(other));
        return typed != nullptr && static_cast<bool>(value == typed->value);
    }

private:
    T value;
};

template <class T>
std::shared_ptr<const PolymorphicValue::Content> makeContent(const T& value)
{
    if constexpr (isText<T> && std::is_array_v<T>) {
        // A character array need not be terminated: its text ends at the first NUL or at
        // its end, whichever comes first.
        const std::size_t size = std::extent_v<T>;
        const char* end = std::char_traits<char>::find(value, size, '\0');
        return std::make_shared<TypedContent<std::string>>(
            std::string(value, end != nullptr ? static_cast<std::size_t>(end - value) : size));
    } else if constexpr (isText<T> && std::is_pointer_v<T>) {
        if (value == nullptr)
            return nullptr;
        return std::make_shared<TypedContent<std::string>>(std::string(value));
    } else if constexpr (isText<T>) {
        return std::make_shared<TypedContent<std::string>>(std::string(value));
    } else {
        return std::make_shared<TypedContent<T>>(value);
    }
}

}  // namespace detail

template <class T, std::enable_if_t<detail::IsHoldable<T, PolymorphicValue>::value, int>>
PolymorphicValue::PolymorphicValue(const T& value) : content(detail::makeContent(value))
{}

template <class T>
const T* PolymorphicValue::get() const
{
    using Held = std::remove_cv_t<T>;
    if constexpr (!std::is_same_v<typename detail::StoredType<Held>::Type, Held> ||
                  !detail::IsHoldable<Held, PolymorphicValue>::value) {
        return nullptr;  // no typed content ever holds such a T
    } else {
        const auto* typed = dynamic_cast<const detail::TypedContent<Held>*>(content.get());
        return typed != nullptr ? &typed->held() : nullptr;
    }
}

inline const PolymorphicValue::Content*
PolymorphicValue::Content::contentOf(const PolymorphicValue& value) noexcept
{
    return value.content.get();
}

}  // namespace orv

#endif  // ORV_POLYMORPHICVALUE_H
