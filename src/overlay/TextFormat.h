// TextFormat: the format of Overlay::text, checked while compiling. It can
// only be made from a string literal (or another constant string), and each of
// its conversions must match the argument passed for it: %d %i %u %x %X %c
// take integers, %f %e %g take floating-point numbers, %s takes a string, %%
// is a percent sign (integers up to the size of int); flags, a width and a precision in digits are allowed. So
// a file name or a typed text can never become a format: such text is passed
// as the argument of "%s".
#pragma once

#include <cstddef>
#include <type_traits>

template <class... Args>
class TextFormat {
public:
    template <size_t N>
    consteval TextFormat(const char (&literal)[N]) : format(literal) {
        check(literal, N);
    }
    const char* text() const { return format; }

private:
    enum Kind { kInteger, kFloat, kString };

    template <class T>
    static consteval Kind kindOf() {
        using U = std::remove_cvref_t<std::decay_t<T>>;
        if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
            return kString;
        } else if constexpr (std::is_floating_point_v<U>) {
            return kFloat;
        } else {
            static_assert(std::is_integral_v<U> && sizeof(U) <= sizeof(int),
                          "text arguments are strings, floating-point numbers or integers up to int size");
            return kInteger;
        }
    }

    // Not constexpr: reaching it while checking stops the compilation.
    static void formatDoesNotMatchTheArguments() {}

    static consteval void check(const char* s, size_t n) {
        constexpr Kind kinds[sizeof...(Args) + 1] = {kindOf<Args>()..., kInteger};
        size_t used = 0;
        for (size_t i = 0; i + 1 < n && s[i] != 0; ++i) {
            if (s[i] != '%') continue;
            ++i;
            if (s[i] == '%') continue;
            while (s[i] == '-' || s[i] == '+' || s[i] == ' ' || s[i] == '#' || s[i] == '0') ++i;
            while (s[i] >= '0' && s[i] <= '9') ++i;
            if (s[i] == '.') {
                ++i;
                while (s[i] >= '0' && s[i] <= '9') ++i;
            }
            Kind wanted;
            switch (s[i]) {
                case 'd': case 'i': case 'u': case 'x': case 'X': case 'c': wanted = kInteger; break;
                case 'f': case 'e': case 'g': wanted = kFloat; break;
                case 's': wanted = kString; break;
                default: formatDoesNotMatchTheArguments(); return;
            }
            if (used >= sizeof...(Args) || kinds[used] != wanted) formatDoesNotMatchTheArguments();
            ++used;
        }
        if (used != sizeof...(Args)) formatDoesNotMatchTheArguments();
    }

    const char* format;
};
