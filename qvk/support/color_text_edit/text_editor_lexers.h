#pragma once
// The text editor's syntax colouring: hand-written line lexers, one for the
// C family (C, C++, GLSL, HLSL, AngelScript: the same rules, their own
// keyword tables), one for Lua and one for SQL. A lexer colours one line at a
// time from the state the line starts in and returns the state the next line
// starts in, so an edit re-runs lines only until a start state repeats.
// Plain bytes in, one colour index per byte out; no Dear ImGui here.
#include <cstddef>
#include <cstdint>

namespace text_editor_lex {

// Indices into the editor's palette (its first twelve entries).
enum Color : std::uint8_t {
    Color_Default = 0,
    Color_Keyword,
    Color_Number,
    Color_String,
    Color_CharLiteral,
    Color_Punctuation,
    Color_Preprocessor,
    Color_Identifier,
    Color_KnownIdentifier,
    Color_PreprocIdentifier,
    Color_Comment,
    Color_MultiLineComment,
};

enum class Lexer { CFamily, Lua, Sql };

struct Language;

// The stock languages (process-lifetime objects).
const Language& language_cpp();
const Language& language_c();
const Language& language_glsl();
const Language& language_hlsl();
const Language& language_angelscript();
const Language& language_lua();
const Language& language_sql();

const char* language_name(const Language& language);
// A keyword or a known identifier (SQL ignores case).
bool language_is_keyword(const Language& language, const char* word, std::size_t size);
bool language_is_identifier(const Language& language, const char* word, std::size_t size);

// Colours bytes [0, size) of one line (colors holds size entries) starting in
// `state` (0 at the top of a text); returns the state of the next line.
// Unknown states count as 0.
int colorize_line(const Language& language, const char* text, std::size_t size, int state,
                  std::uint8_t* colors);

} // namespace text_editor_lex
