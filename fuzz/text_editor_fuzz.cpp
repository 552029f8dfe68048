// The text editor on arbitrary bytes: the first part of the input becomes the
// text (any bytes, broken UTF-8 included), the rest drives selections,
// deletions, pastes, undo and redo and language changes; every step keeps the
// text and the colours within their lines, and a frame draws the result.
// The lexers see the raw bytes first, from every start state.
#include "qvk/support/color_text_edit/text_editor.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const TextEditor::LanguageDefinition& (*const LANGUAGES[])() = {
    &TextEditor::LanguageDefinition::CPlusPlus,   &TextEditor::LanguageDefinition::C,
    &TextEditor::LanguageDefinition::GLSL,        &TextEditor::LanguageDefinition::HLSL,
    &TextEditor::LanguageDefinition::AngelScript, &TextEditor::LanguageDefinition::Lua,
    &TextEditor::LanguageDefinition::SQL};

void context_once() {
    if (ImGui::GetCurrentContext() != nullptr) return;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(320, 240);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool done() const { return at >= size; }
    int next() { return at < size ? data[at++] : 0; }
};

void lexers_on(const std::string& bytes) {
    std::vector<std::uint8_t> colors(bytes.size());
    for (auto language : LANGUAGES)
        for (int state : {0, 1, 2, 3, 4, 7, -5, 1 << 22}) {
            text_editor_lex::colorize_line(*language().mLanguage, bytes.data(), bytes.size(), state,
                                           colors.data());
            for (std::uint8_t c : colors)
                if (c > text_editor_lex::Color_MultiLineComment) std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    context_once();
    const std::size_t split = size > 0 ? data[0] * size / 256 : 0;
    const std::string text(reinterpret_cast<const char*>(data), split);
    lexers_on(text);

    ImGui::SetClipboardText("");
    TextEditor editor;
    editor.SetText(text);
    if (editor.GetText() != text) std::abort();
    Reader r{data + split, size - split};
    for (int steps = 0; !r.done() && steps < 64; ++steps) {
        const int op = r.next() % 8;
        const TextEditor::Coordinates a(r.next() - 8, r.next() - 8), b(r.next() - 8, r.next() - 8);
        switch (op) {
        case 0:
            editor.SetSelection(a, b);
            break;
        case 1:
            editor.Delete();
            break;
        case 2:
            editor.Copy();
            break;
        case 3:
            // Copy and paste in turns double a line: keep the runs short.
            if (std::strlen(ImGui::GetClipboardText()) < 4096) editor.Paste();
            break;
        case 4:
            editor.Cut();
            break;
        case 5:
            editor.Undo(r.next() % 3);
            break;
        case 6:
            editor.Redo(r.next() % 3);
            break;
        case 7:
            editor.SetLanguageDefinition(LANGUAGES[r.next() % 7]());
            break;
        }
        const TextEditor::Coordinates c = editor.GetCursorPosition();
        if (c.mLine < 0 || c.mLine >= editor.GetTotalLines()) std::abort();
        for (int line = 0; line < editor.GetTotalLines(); line += 1 + editor.GetTotalLines() / 8)
            (void)editor.GetLineColors(line);
    }
    (void)editor.GetSelectedText();
    (void)editor.GetCurrentLineText();

    // Undo back to the start gives the original text.
    editor.Undo(1 << 20);
    if (editor.GetText() != text) std::abort();

    ImGui::NewFrame();
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("fuzz");
    editor.Render("##text", ImVec2(0, 0), true);
    ImGui::End();
    ImGui::Render();
    return 0;
}
