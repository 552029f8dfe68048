// Line lexers of the text editor. Every loop advances at least one byte, so a
// line costs O(its size) whatever its bytes are (invalid UTF-8 included:
// bytes from 0x80 up are word characters).
#include "qvk/support/color_text_edit/text_editor_lexers.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace text_editor_lex {

// Colours source text one line at a time, writing one colour per byte and returning the state the
// next line has to start with. colorize_line picks a lexer by the language's lexer value and runs
// it over a Cursor, which holds the line, the colour buffer and the position. Words are looked up
// first among the language's keywords, then among its identifiers. Lines have to be coloured in
// order, because the returned int alone carries an open block comment or Lua long string across a
// line break. Language objects are built on first use and shared as constants.
struct Language {
    const char* name;
    Lexer lexer;
    // When false, word_in lowers the word's ASCII letters before the lookup, so a table entry
    // holding a capital could never match.
    bool case_sensitive;
    // The views own no characters. The entries here are string literals, which live as long as the
    // program; an entry built from a temporary string would dangle.
    std::unordered_set<std::string_view> keywords;
    // Same type as keywords and filled by position in the language_ functions, so swapping the two
    // tables there still compiles and only shows as wrong colours.
    std::unordered_set<std::string_view> identifiers;
};

namespace {

using Words = std::unordered_set<std::string_view>;

// --- keyword tables -------------------------------------------------------------------------

const Words C_KEYWORDS = {"auto",           "break",        "case",     "char",     "const",      "continue",
                          "default",        "do",           "double",   "else",     "enum",       "extern",
                          "float",          "for",          "goto",     "if",       "inline",     "int",
                          "long",           "register",     "restrict", "return",   "short",      "signed",
                          "sizeof",         "static",       "struct",   "switch",   "typedef",    "union",
                          "unsigned",       "void",         "volatile", "while",    "_Alignas",   "_Alignof",
                          "_Atomic",        "_Bool",        "_Complex", "_Generic", "_Imaginary", "_Noreturn",
                          "_Static_assert", "_Thread_local"};

// Holds just what C++ adds to C_KEYWORDS; language_cpp merges the two. A keyword added to the C
// table therefore lights up in C++ as well.
const Words CPP_EXTRA = {"alignas",
                         "alignof",
                         "and",
                         "asm",
                         "bool",
                         "catch",
                         "char8_t",
                         "char16_t",
                         "char32_t",
                         "class",
                         "concept",
                         "consteval",
                         "constexpr",
                         "constinit",
                         "const_cast",
                         "co_await",
                         "co_return",
                         "co_yield",
                         "decltype",
                         "delete",
                         "dynamic_cast",
                         "explicit",
                         "export",
                         "false",
                         "friend",
                         "mutable",
                         "namespace",
                         "new",
                         "noexcept",
                         "not",
                         "nullptr",
                         "operator",
                         "or",
                         "private",
                         "protected",
                         "public",
                         "reinterpret_cast",
                         "requires",
                         "static_assert",
                         "static_cast",
                         "template",
                         "this",
                         "thread_local",
                         "throw",
                         "true",
                         "try",
                         "typeid",
                         "typename",
                         "using",
                         "virtual",
                         "wchar_t",
                         "xor"};

// Matched as whole words by spelling alone: a variable named puts gets the same colour as the
// library function.
const Words C_IDENTIFIERS = {"abort",  "abs",    "atof",    "atoi",    "calloc",   "exit",
                             "fclose", "fopen",  "fprintf", "free",    "malloc",   "memcpy",
                             "memset", "printf", "puts",    "realloc", "snprintf", "sprintf",
                             "strcmp", "strcpy", "strlen",  "size_t",  "NULL"};

// Qualified names match piece by piece. In std::string the lexer finds std, two punctuation bytes,
// then string, so an entry containing "::" would never match.
const Words CPP_IDENTIFIERS = {"std",        "string", "vector", "map",  "unique_ptr",
                               "shared_ptr", "move",   "cout",   "cin",  "endl",
                               "size_t",     "printf", "malloc", "free", "memcpy"};

// Complete in itself, not merged with C_KEYWORDS: goto or typedef in a shader is coloured as a
// plain identifier unless it is added here.
const Words GLSL_KEYWORDS = {"attribute",
                             "break",
                             "bool",
                             "buffer",
                             "bvec2",
                             "bvec3",
                             "bvec4",
                             "case",
                             "centroid",
                             "coherent",
                             "const",
                             "continue",
                             "default",
                             "discard",
                             "dmat2",
                             "dmat3",
                             "dmat4",
                             "do",
                             "double",
                             "dvec2",
                             "dvec3",
                             "dvec4",
                             "else",
                             "false",
                             "flat",
                             "float",
                             "for",
                             "highp",
                             "if",
                             "in",
                             "inout",
                             "int",
                             "invariant",
                             "isampler2D",
                             "isampler3D",
                             "ivec2",
                             "ivec3",
                             "ivec4",
                             "layout",
                             "lowp",
                             "mat2",
                             "mat3",
                             "mat4",
                             "mediump",
                             "noperspective",
                             "out",
                             "patch",
                             "precision",
                             "readonly",
                             "restrict",
                             "return",
                             "sample",
                             "sampler1D",
                             "sampler2D",
                             "sampler2DArray",
                             "sampler2DShadow",
                             "sampler3D",
                             "samplerCube",
                             "shared",
                             "smooth",
                             "struct",
                             "subroutine",
                             "switch",
                             "true",
                             "uint",
                             "uniform",
                             "usampler2D",
                             "uvec2",
                             "uvec3",
                             "uvec4",
                             "varying",
                             "vec2",
                             "vec3",
                             "vec4",
                             "void",
                             "volatile",
                             "while",
                             "writeonly",
                             "image2D"};

// Names such as gl_Position match as one entry because '_' counts as a word character.
const Words GLSL_IDENTIFIERS = {
    "abs",          "acos",          "all",         "any",         "asin",    "atan",       "ceil",
    "clamp",        "cos",           "cross",       "dFdx",        "dFdy",    "degrees",    "distance",
    "dot",          "exp",           "exp2",        "faceforward", "floor",   "fract",      "gl_FragCoord",
    "gl_FragDepth", "gl_InstanceID", "gl_Position", "gl_VertexID", "inverse", "length",     "log",
    "log2",         "max",           "min",         "mix",         "mod",     "normalize",  "pow",
    "radians",      "reflect",       "refract",     "round",       "sign",    "sin",        "smoothstep",
    "sqrt",         "step",          "tan",         "texelFetch",  "texture", "textureLod", "textureSize",
    "transpose"};

// Matching is case-sensitive here: Buffer is a keyword while buffer is a plain identifier. Sized
// types need an entry each, since no prefix is tried: float4x4 is found, float4x3 is not.
const Words HLSL_KEYWORDS = {"AppendStructuredBuffer",
                             "BlendState",
                             "bool",
                             "break",
                             "Buffer",
                             "cbuffer",
                             "centroid",
                             "class",
                             "const",
                             "continue",
                             "default",
                             "discard",
                             "do",
                             "double",
                             "else",
                             "extern",
                             "false",
                             "float",
                             "float2",
                             "float3",
                             "float4",
                             "float2x2",
                             "float3x3",
                             "float4x4",
                             "for",
                             "groupshared",
                             "half",
                             "if",
                             "in",
                             "inline",
                             "inout",
                             "int",
                             "int2",
                             "int3",
                             "int4",
                             "interface",
                             "matrix",
                             "namespace",
                             "nointerpolation",
                             "out",
                             "packoffset",
                             "register",
                             "return",
                             "RWBuffer",
                             "RWTexture2D",
                             "sampler",
                             "SamplerState",
                             "shared",
                             "static",
                             "struct",
                             "StructuredBuffer",
                             "switch",
                             "tbuffer",
                             "Texture2D",
                             "Texture3D",
                             "TextureCube",
                             "true",
                             "typedef",
                             "uint",
                             "uint2",
                             "uint3",
                             "uint4",
                             "uniform",
                             "vector",
                             "void",
                             "volatile",
                             "while"};

// A word must not be expected to change colour by being listed here and in HLSL_KEYWORDS too: the
// keyword lookup comes first and wins.
const Words HLSL_IDENTIFIERS = {"abs",      "clamp", "cos",        "cross",     "ddx",  "ddy",
                                "dot",      "exp",   "floor",      "frac",      "lerp", "length",
                                "max",      "min",   "mul",        "normalize", "pow",  "reflect",
                                "saturate", "sin",   "smoothstep", "sqrt",      "step", "tex2D"};

// The lexer knows no grammar, so get, set and from take the keyword colour wherever they stand,
// even as variable names.
const Words ANGELSCRIPT_KEYWORDS = {
    "and",      "abstract",  "auto",    "bool",     "break",    "case",    "cast",      "class",  "const",
    "continue", "default",   "do",      "double",   "else",     "enum",    "false",     "final",  "float",
    "for",      "from",      "funcdef", "function", "get",      "if",      "import",    "in",     "inout",
    "int",      "interface", "int8",    "int16",    "int32",    "int64",   "is",        "mixin",  "namespace",
    "not",      "null",      "or",      "out",      "override", "private", "protected", "return", "set",
    "shared",   "super",     "switch",  "this",     "true",     "typedef", "uint",      "uint8",  "uint16",
    "uint32",   "uint64",    "void",    "while",    "xor"};

const Words ANGELSCRIPT_IDENTIFIERS = {"cos", "sin",   "tan",    "abs",   "sqrt",
                                       "pow", "print", "string", "array", "dictionary"};

// Control words only; library functions and library tables sit in LUA_IDENTIFIERS, so they get a
// different colour.
const Words LUA_KEYWORDS = {"and",      "break",  "do",   "else", "elseif", "end",  "false", "for",
                            "function", "goto",   "if",   "in",   "local",  "nil",  "not",   "or",
                            "repeat",   "return", "then", "true", "until",  "while"};

// In string.format the word ends at the dot, so string is found here while format, which has no
// entry, stays a plain identifier.
const Words LUA_IDENTIFIERS = {
    "assert",  "collectgarbage", "dofile",       "error",    "getmetatable", "ipairs", "load",   "loadfile",
    "next",    "pairs",          "pcall",        "print",    "rawequal",     "rawget", "rawlen", "rawset",
    "require", "select",         "setmetatable", "tonumber", "tostring",     "type",   "xpcall", "coroutine",
    "io",      "math",           "os",           "string",   "table",        "utf8"};

// SQL matches case-insensitively: the tables are lower case.
const Words SQL_KEYWORDS = {
    "add",     "all",    "alter", "and",         "any",        "as",         "asc",      "begin",  "between",
    "by",      "case",   "check", "column",      "commit",     "constraint", "create",   "cross",  "database",
    "default", "delete", "desc",  "distinct",    "drop",       "else",       "end",      "exists", "foreign",
    "from",    "full",   "group", "having",      "in",         "index",      "inner",    "insert", "into",
    "is",      "join",   "key",   "left",        "like",       "limit",      "not",      "null",   "on",
    "or",      "order",  "outer", "primary",     "references", "right",      "rollback", "select", "set",
    "table",   "then",   "top",   "transaction", "truncate",   "union",      "unique",   "update", "values",
    "view",    "when",   "where", "with"};

// Function and type names share this table. COUNT(*) is lowered to count and found; the bracket
// and star that follow are punctuation.
const Words SQL_IDENTIFIERS = {"avg",   "cast",    "coalesce", "count", "date",   "length", "lower",
                               "max",   "min",     "now",      "round", "substr", "sum",    "trim",
                               "upper", "integer", "text",     "real",  "blob",   "varchar"};

// Copies the first set and inserts the second; a word present in both is kept once, so overlapping
// tables do no harm.
Words joined(const Words& a, const Words& b) {
    Words all = a;
    all.insert(b.begin(), b.end());
    return all;
}

// --- character classes ------------------------------------------------------------------------

bool is_space(unsigned char c) {
    // '\n' is not in the set: the lexers work on a single line, and a newline byte inside it would
    // be coloured as punctuation.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool is_word_start(unsigned char c) {
    // Taking bytes from 0x80 up keeps a multi-byte character in one piece: "naïve" is six bytes in
    // UTF-8 and lexes as one word. The parameter must be unsigned, as a signed char would make
    // those bytes negative and fail the test.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool is_word(unsigned char c) {
    // Digits count only after the first byte. The lexers test number_starts before is_word_start,
    // so x1 is a word and 1x is a number.
    return is_word_start(c) || is_digit(c);
}

// Position within one line plus the buffer its colours go to; colors must have room for size
// bytes. The position moves only through paint, so no byte is stepped over without getting a
// colour, and at never passes size.
struct Cursor {
    const unsigned char* text;
    std::size_t size;
    std::uint8_t* colors;
    std::size_t at = 0;

    bool done() const { return at >= size; }
    // Past the end it yields 0, which lets callers look ahead without a bounds check. A real zero
    // byte in the text reads the same, so the end of the line has to be tested with done().
    unsigned char peek(std::size_t ahead = 0) const { return at + ahead < size ? text[at + ahead] : 0; }
    bool starts(std::string_view s) const {
        // The length test comes first so that std::equal never reads past the line. The
        // subtraction cannot wrap, because at stays at or below size.
        return size - at >= s.size() && std::equal(s.begin(), s.end(), text + at);
    }
    void paint(std::size_t count, std::uint8_t color) {
        // Callers may ask for more than is left, as lex_quoted does when a backslash is the last
        // byte; the clamp keeps the write inside the buffer and at within size.
        count = std::min(count, size - at);
        std::fill(colors + at, colors + at + count, color);
        at += count;
    }
    void paint_rest(std::uint8_t color) { paint(size - at, color); }
};

// A quoted run from the opening quote to the matching one (or the line's end),
// backslash escapes skipped.
void lex_quoted(Cursor& c, std::uint8_t color, bool escapes) {
    // The cursor must stand on the opening quote, since whatever byte is there becomes the
    // terminator. A double quote inside a single-quoted run therefore does not end it.
    const unsigned char quote = c.peek();
    // Starts behind the opening quote, which would otherwise be taken for the closing one.
    std::size_t n = 1;
    while (c.at + n < c.size) {
        const unsigned char ch = c.text[c.at + n];
        if (escapes && ch == '\\') {
            // Skips the backslash with the byte after it. In "a\"b" the count goes 1, 2, 4, 5, 6:
            // the quote at offset 3 is jumped and the one at offset 5 closes the run. With a
            // backslash at the end of the line the count is one too many and paint trims it.
            n += 2;
            continue;
        }
        ++n;
        // Tested after the increment so that the closing quote is painted with its run. If left
        // for the main loop, it would open a new run.
        if (ch == quote) break;
    }
    c.paint(n, color);
}

// Digits, letters, '.', '_' and an exponent's sign: 0x1F, 1.5e-3f, 1'000 are one number.
void lex_number(Cursor& c) {
    std::size_t n = 0;
    while (c.at + n < c.size) {
        const unsigned char ch = c.text[c.at + n];
        // The previous byte of this number, 0 at its start, so a sign cannot be the first byte.
        const unsigned char prev = n > 0 ? c.text[c.at + n - 1] : 0;
        // A sign belongs to the number only right behind e, E, p or P. 1.5e-3f is one run of seven
        // bytes, while 1+2 stops at the plus and gives number, punctuation, number.
        const bool sign =
            (ch == '+' || ch == '-') && (prev == 'e' || prev == 'E' || prev == 'p' || prev == 'P');
        // is_word lets in hex digits, type suffixes and any letters that follow, so malformed text
        // such as 12abc is one number too. Nothing checks that the literal is valid.
        if (!is_word(ch) && ch != '.' && ch != '\'' && !sign) break;
        ++n;
    }
    // At least one byte is painted only because callers test number_starts first. Called on
    // another byte, n could be 0 and the caller's loop would stop moving.
    c.paint(n, Color_Number);
}

bool number_starts(const Cursor& c) {
    // The second test makes .5 a number but leaves the dot of a.b as punctuation. A dot at the end
    // of the line is punctuation as well, because peek(1) gives 0 there.
    return is_digit(c.peek()) || (c.peek() == '.' && is_digit(c.peek(1)));
}

// Colours the word at the cursor, falling back to plain when neither table has it. Callers must
// have tested is_word_start, or the word could be empty and nothing would advance.
void lex_word(const Language& language, Cursor& c, std::uint8_t plain) {
    std::size_t n = 0;
    while (c.at + n < c.size && is_word(c.text[c.at + n]))
        ++n;
    const char* word = reinterpret_cast<const char*>(c.text + c.at);
    std::uint8_t color = plain;
    // The order decides the colour of a word listed in both tables: keyword wins.
    if (language_is_keyword(language, word, n))
        color = Color_Keyword;
    else if (language_is_identifier(language, word, n))
        color = Color_KnownIdentifier;
    c.paint(n, color);
}

// --- C family: state 0 normal, 1 inside a block comment -------------------------------------------

constexpr int C_IN_COMMENT = 1;

// The incoming state must be 0 or C_IN_COMMENT, which colorize_line ensures. Strings and
// directives carry no state, so each of them ends with its line.
int lex_c_family(const Language& language, Cursor& c, int state) {
    if (state == C_IN_COMMENT) {
        while (!c.done() && !c.starts("*/"))
            c.paint(1, Color_MultiLineComment);
        if (c.done()) return C_IN_COMMENT;
        c.paint(2, Color_MultiLineComment);
    }
    // Cleared by the first byte that is not a space, so an indented #include is a directive and
    // the '#' in a # b is punctuation. Text after a comment carried in from the line above still
    // counts as the line's start.
    bool line_start = true;
    while (!c.done()) {
        const unsigned char ch = c.peek();
        if (is_space(ch)) {
            c.paint(1, Color_Default);
            // Skips the clearing of line_start below, which is what allows spaces before '#'.
            continue;
        }
        if (line_start && ch == '#') {
            // A directive colours its line up to a trailing comment.
            while (!c.done() && !c.starts("//") && !c.starts("/*"))
                c.paint(1, Color_Preprocessor);
            line_start = false;
            // Back to the loop test, because the directive may have used up the line; otherwise
            // the comment that stopped it is lexed by the branches below.
            continue;
        }
        line_start = false;
        if (c.starts("//")) {
            c.paint_rest(Color_Comment);
        } else if (c.starts("/*")) {
            c.paint(2, Color_MultiLineComment);
            while (!c.done() && !c.starts("*/"))
                c.paint(1, Color_MultiLineComment);
            // Reaching the end means no closer was found. A closer in the last two bytes stops the
            // loop with those bytes unpainted, so done() is still false.
            if (c.done()) return C_IN_COMMENT;
            c.paint(2, Color_MultiLineComment);
        } else if (ch == '"') {
            lex_quoted(c, Color_String, true);
        } else if (ch == '\'') {
            lex_quoted(c, Color_CharLiteral, true);
        } else if (number_starts(c)) {
            lex_number(c);
        } else if (is_word_start(ch)) {
            lex_word(language, c, Color_Identifier);
        } else {
            c.paint(1, Color_Punctuation);
        }
    }
    return 0;
}

// --- Lua: state 0 normal, 1 + 2·level inside a long comment, 2 + 2·level
// inside a long string (level = the number of '=' in its brackets) -------------------------------

constexpr int LUA_MAX_LEVEL = 1 << 20;

// The level of a long bracket "[==[" at the cursor, -1 when there is none.
int long_bracket_level(const Cursor& c) {
    // Examples: "[[" gives 0, "[==[" gives 2, and both "[=x" and a lone "[" at the line's end give
    // -1.
    if (c.peek() != '[') return -1;
    std::size_t n = 1;
    while (c.at + n < c.size && c.text[c.at + n] == '=' && n <= LUA_MAX_LEVEL)
        ++n;
    // The loop bound leaves n at most LUA_MAX_LEVEL + 1, so the level never exceeds the maximum
    // that lex_lua accepts back as a state. With more '=' than that, this byte is another '=' and
    // the result is -1.
    return c.peek(n) == '[' ? static_cast<int>(n - 1) : -1;
}

// The length of "]==]" of that level at the cursor, 0 when it is not there.
std::size_t long_close_at(const Cursor& c, int level) {
    if (c.peek() != ']') return 0;
    // Offset of the second ']'. For level 2 it is 3: offsets 1 and 2 must be '=', offset 3 must be
    // ']', and the length returned is 4. For level 0 the loop does not run and "]]" gives 2.
    const std::size_t n = static_cast<std::size_t>(level) + 1;
    for (std::size_t i = 1; i < n; ++i)
        if (c.peek(i) != '=') return 0;
    return c.peek(n) == ']' ? n + 1 : 0;
}

// Paints up to and including the closing bracket; false when the line ends first.
bool lex_long_body(Cursor& c, int level, std::uint8_t color) {
    while (!c.done()) {
        // The level has to match exactly, so "]]" inside a level 1 body is ordinary text.
        if (const std::size_t close = long_close_at(c, level); close > 0) {
            c.paint(close, color);
            return true;
        }
        // Moves a single byte even after a failed ']', since the real closer may start at the next
        // one: in "]]=]" at level 1 the match begins at the second bracket.
        c.paint(1, color);
    }
    return false;
}

int lua_state(bool comment, int level) {
    // Comments give odd values and strings even ones, none of them 0, so neither is mistaken for
    // normal text. Level 2 gives 5 for a comment and 6 for a string. Any change here needs the
    // matching change in lex_lua's decoding.
    return (comment ? 1 : 2) + 2 * level;
}

int lex_lua(const Language& language, Cursor& c, int state) {
    // A value above the largest one lua_state can produce is treated as normal text.
    if (state > 0 && state <= 2 + 2 * LUA_MAX_LEVEL) {
        const bool comment = state % 2 == 1;
        // Inverse of lua_state: 5 is odd, so (5 - 1) / 2 = 2; 6 is even, so (6 - 2) / 2 = 2.
        const int level = (state - (comment ? 1 : 2)) / 2;
        // With no closer on this line the same state goes on to the next; otherwise the rest of
        // the line is lexed as normal code.
        if (!lex_long_body(c, level, comment ? Color_MultiLineComment : Color_String)) return state;
    }
    while (!c.done()) {
        const unsigned char ch = c.peek();
        if (is_space(ch)) {
            c.paint(1, Color_Default);
        } else if (c.starts("--")) {
            // Painted first so that long_bracket_level looks at the byte right behind the dashes.
            // A space there, as in "-- [[", makes it an ordinary line comment.
            c.paint(2, Color_Comment);
            const int level = long_bracket_level(c);
            if (level < 0) {
                c.paint_rest(Color_Comment);
                continue;
            }
            // The opening bracket is two '[' with level '=' between them, hence level + 2 bytes.
            c.paint(static_cast<std::size_t>(level) + 2, Color_MultiLineComment);
            // If the bracket closes on this line, lexing goes on behind it, so code after "--[[ x
            // ]]" gets its normal colours.
            if (!lex_long_body(c, level, Color_MultiLineComment)) return lua_state(true, level);
        } else if (const int level = long_bracket_level(c); level >= 0) {
            c.paint(static_cast<std::size_t>(level) + 2, Color_String);
            if (!lex_long_body(c, level, Color_String)) return lua_state(false, level);
        } else if (ch == '"' || ch == '\'') {
            lex_quoted(c, Color_String, true);
        } else if (number_starts(c)) {
            lex_number(c);
        } else if (is_word_start(ch)) {
            lex_word(language, c, Color_Identifier);
        } else {
            c.paint(1, Color_Punctuation);
        }
    }
    return 0;
}

// --- SQL: state 0 normal, 1 inside a block comment -----------------------------------------------

int lex_sql(const Language& language, Cursor& c, int state) {
    if (state == C_IN_COMMENT) {
        while (!c.done() && !c.starts("*/"))
            c.paint(1, Color_MultiLineComment);
        if (c.done()) return C_IN_COMMENT;
        c.paint(2, Color_MultiLineComment);
    }
    while (!c.done()) {
        const unsigned char ch = c.peek();
        if (is_space(ch)) {
            c.paint(1, Color_Default);
        } else if (c.starts("--")) {
            c.paint_rest(Color_Comment);
        } else if (c.starts("/*")) {
            c.paint(2, Color_MultiLineComment);
            while (!c.done() && !c.starts("*/"))
                c.paint(1, Color_MultiLineComment);
            if (c.done()) return C_IN_COMMENT;
            c.paint(2, Color_MultiLineComment);
        } else if (ch == '\'' || ch == '"') {
            // SQL doubles a quote to escape it: 'it''s' is two runs, the same colour.
            lex_quoted(c, Color_String, false);
        } else if (number_starts(c)) {
            lex_number(c);
        } else if (is_word_start(ch)) {
            lex_word(language, c, Color_Identifier);
        } else {
            c.paint(1, Color_Punctuation);
        }
    }
    return 0;
}

// Whole-word lookup shared by the keyword and identifier tests. The word is given by pointer and
// length and need not end in a zero byte.
bool word_in(const Language& language, const Words& words, const char* word, std::size_t size) {
    if (language.case_sensitive) return words.count(std::string_view(word, size)) != 0;
    // No table word is this long; longer words are not looked up.
    constexpr std::size_t LONGEST = 64;
    if (size > LONGEST) return false;
    // A stack buffer avoids an allocation per word. Only A to Z are changed, so bytes of
    // multi-byte characters pass through as they are.
    char lower[LONGEST];
    for (std::size_t i = 0; i < size; ++i)
        lower[i] = (word[i] >= 'A' && word[i] <= 'Z') ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    return words.count(std::string_view(lower, size)) != 0;
}

} // namespace

// --- languages --------------------------------------------------------------------------------

const Language& language_cpp() {
    // Built once, at the first call, and thread-safe as a function-local static. It copies the
    // tables above, so they must already be constructed by then.
    static const Language l{"C++", Lexer::CFamily, true, joined(C_KEYWORDS, CPP_EXTRA), CPP_IDENTIFIERS};
    return l;
}
const Language& language_c() {
    static const Language l{"C", Lexer::CFamily, true, C_KEYWORDS, C_IDENTIFIERS};
    return l;
}
const Language& language_glsl() {
    static const Language l{"GLSL", Lexer::CFamily, true, GLSL_KEYWORDS, GLSL_IDENTIFIERS};
    return l;
}
const Language& language_hlsl() {
    static const Language l{"HLSL", Lexer::CFamily, true, HLSL_KEYWORDS, HLSL_IDENTIFIERS};
    return l;
}
const Language& language_angelscript() {
    static const Language l{"AngelScript", Lexer::CFamily, true, ANGELSCRIPT_KEYWORDS,
                            ANGELSCRIPT_IDENTIFIERS};
    return l;
}
const Language& language_lua() {
    static const Language l{"Lua", Lexer::Lua, true, LUA_KEYWORDS, LUA_IDENTIFIERS};
    return l;
}
const Language& language_sql() {
    // The one language here that ignores case: SELECT, Select and select all match the same entry.
    static const Language l{"SQL", Lexer::Sql, false, SQL_KEYWORDS, SQL_IDENTIFIERS};
    return l;
}

const char* language_name(const Language& language) {
    return language.name;
}

// Answers by spelling only; whether the word stands in a comment or string is settled by the lexer
// before it gets here.
bool language_is_keyword(const Language& language, const char* word, std::size_t size) {
    return word_in(language, language.keywords, word, size);
}

bool language_is_identifier(const Language& language, const char* word, std::size_t size) {
    return word_in(language, language.identifiers, word, size);
}

// Colours one line and returns the state to pass in for the next; use 0 for the first line of a
// text. All size bytes of colors are written, since the lexers return only at the end of the line.
int colorize_line(const Language& language, const char* text, std::size_t size, int state,
                  std::uint8_t* colors) {
    // The cast to unsigned char makes bytes from 0x80 up compare as large values, which
    // is_word_start relies on.
    Cursor c{reinterpret_cast<const unsigned char*>(text), size, colors};
    if (state < 0) state = 0;
    switch (language.lexer) {
    case Lexer::CFamily:
        // States of another language are dropped: a 5 left by a Lua long comment counts as normal
        // text here. The value 1 is kept, and means an open comment under all three lexers.
        return lex_c_family(language, c, state == C_IN_COMMENT ? state : 0);
    case Lexer::Lua:
        return lex_lua(language, c, state);
    case Lexer::Sql:
        return lex_sql(language, c, state == C_IN_COMMENT ? state : 0);
    }
    // Reached only if lexer holds none of the listed values; the colour buffer is then left
    // untouched.
    return 0;
}

} // namespace text_editor_lex
