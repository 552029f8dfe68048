/*
 * Checks the conversions between UTF-8 and wide text in both directions, then sends each valid
 * code point there and back. Table rows go through helpers that place a guard element behind the
 * output. A conversion stops at the first character that is invalid or does not fit, and keeps
 * what came before. The expected results take one wchar_t as a whole code point, which needs a
 * wchar_t of 32 bits.
 */
#include "qvk/core/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qvk::utils::utf8_to_widechar;
using qvk::utils::widechar_to_utf8;

namespace {

// Capacity counts wide characters, terminator included. It must be at least 1: with 0 the
// conversion writes nothing, and the return would read an unterminated buffer. The extra element
// must keep its '#', which exposes a write one past the end.
std::wstring to_wide(const std::string& in, std::size_t capacity) {
    std::vector<wchar_t> out(capacity + 1, L'#');
    utf8_to_widechar(in.c_str(), out.data(), capacity);
    EXPECT_EQ(out[capacity], L'#') << "wrote past the capacity";
    return out.data();
}

std::string to_utf8(const std::wstring& in, std::size_t capacity) {
    std::vector<char> out(capacity + 1, '#');
    widechar_to_utf8(in.c_str(), out.data(), capacity);
    EXPECT_EQ(out[capacity], '#') << "wrote past the capacity";
    return out.data();
}

struct Utf8Case {
    const char* name;
    std::string in;
    std::size_t capacity;
    std::wstring expected;
};

} // namespace

TEST(TextEncoding_Utf8ToWide, ConvertsValidAndStopsAtInvalidOrFull) {
    // Capacity 3 for "ab\xC3\xA9z" leaves room for a, b and the terminator, so the third character
    // is dropped. Bad input ends the text instead of being skipped: "ab\xFFz" gives "ab", without
    // the z. Over-long forms count as bad, although E0 80 AF would otherwise decode to a plain
    // slash.
    const Utf8Case cases[] = {
        {"ascii", "abc", 16, L"abc"},
        {"two bytes", "\xC3\xA9", 16, L"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", 16, L"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", 16, L"\U0001F600"},
        {"four bytes, only terminator fits", "\xF0\x9F\x98\x80", 1, L""},
        {"four bytes, one unit and terminator", "\xF0\x9F\x98\x80", 2, L"\U0001F600"},
        {"capacity keeps whole characters", "ab\xC3\xA9z", 3, L"ab"},
        {"invalid byte in the middle", "ab\xFFz", 16, L"ab"},
        {"stray continuation", "a\x80z", 16, L"a"},
        {"C0 over-long", "a\xC0\xAFz", 16, L"a"},
        {"E0 over-long", "a\xE0\x80\xAFz", 16, L"a"},
        {"surrogate in UTF-8", "a\xED\xA0\x80z", 16, L"a"},
        {"above U+10FFFF", "a\xF4\x90\x80\x80z", 16, L"a"},
        {"F5 lead", "a\xF5\x80\x80\x80", 16, L"a"},
        {"truncated at end of text", "a\xE2\x82", 16, L"a"},
        {"largest code point", "\xF4\x8F\xBF\xBF", 16, L"\U0010FFFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_wide(c.in, c.capacity), c.expected) << c.name;
}

TEST(TextEncoding_Utf8ToWide, NullInputGivesEmptyAndNullOutputIsIgnored) {
    wchar_t out[4] = {L'x', L'x', L'x', L'x'};
    utf8_to_widechar(nullptr, out, 4);
    EXPECT_EQ(out[0], 0);
    utf8_to_widechar("abc", nullptr, 4);
    // The first call put a terminator here, so the mark is restored to show that capacity 0 writes
    // nothing at all.
    out[0] = L'x';
    utf8_to_widechar("abc", out, 0);
    EXPECT_EQ(out[0], L'x');
}

struct WideCase {
    const char* name;
    std::wstring in;
    std::size_t capacity;
    std::string expected;
};

TEST(TextEncoding_WideToUtf8, ConvertsValidAndStopsAtInvalidOrFull) {
    // Capacity is in bytes here. U+00E9 takes two and the terminator one, so it fits in 3 but not
    // in 2. With capacity 5, "a" plus a four-byte character would need 6, so only "a" remains.
    const WideCase cases[] = {
        {"ascii", L"abc", 16, "abc"},
        {"e-acute, capacity 2: only terminator", L"\u00E9", 2, ""},
        {"e-acute, capacity 3", L"\u00E9", 3, "\xC3\xA9"},
        {"euro", L"\u20AC", 16, "\xE2\x82\xAC"},
        {"last BMP before surrogates", L"\uD7FF", 16, "\xED\x9F\xBF"},
        {"first after surrogates", L"\uE000", 16, "\xEE\x80\x80"},
        {"four bytes", L"\U0001F600", 16, "\xF0\x9F\x98\x80"},
        {"four bytes need five with terminator", L"a\U0001F600", 5, "a"},
        {"largest code point", L"\U0010FFFF", 16, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_utf8(c.in, c.capacity), c.expected) << c.name;
}

TEST(TextEncoding_WideToUtf8, RefusesSurrogatesAndValuesAboveUnicode) {
    // Both ends of each surrogate half, the first value above Unicode, and -1, which is negative
    // where wchar_t is signed and would slip past a signed check of the upper limit alone.
    const wchar_t invalid[] = {static_cast<wchar_t>(0xD800),   static_cast<wchar_t>(0xDBFF),
                               static_cast<wchar_t>(0xDC00),   static_cast<wchar_t>(0xDFFF),
                               static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1)};
    for (wchar_t bad : invalid) {
        const wchar_t text[] = {L'o', L'k', bad, L'z', 0};
        EXPECT_EQ(to_utf8(text, 16), "ok") << std::hex << static_cast<unsigned>(bad);
    }
}

TEST(TextEncoding_RoundTrip, EveryValidCodePointSurvives) {
    char utf8[8];
    wchar_t back[2];
    // Zero is left out because it ends the text, and surrogates because the conversion refuses
    // them.
    for (char32_t code = 1; code <= 0x10FFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        const wchar_t in[2] = {static_cast<wchar_t>(code), 0};
        widechar_to_utf8(in, utf8, sizeof utf8);
        utf8_to_widechar(utf8, back, 2);
        // An assertion ends the loop at the first mismatch, where an expectation could report over
        // a million.
        ASSERT_EQ(static_cast<char32_t>(back[0]), code);
    }
}
