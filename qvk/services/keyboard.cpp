/*
 * Keeps one byte per virtual key in a private buffer and answers key queries from it. Polling the
 * X server and setting a key by hand both work on that buffer, so the later of the two decides
 * what a query sees; queries never poll. KeyCode calls first go through a map that init fills from
 * a fixed table, so init has to run before they can tell keys apart. A code without an entry
 * translates to 0 and lands on byte 0.
 */
#include "qvk/services/keyboard.h"

#include "qvk/platform/x11_keyboard.h"
#include "qvk/platform/x11_window.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace qvk {
namespace {

struct KeyPair {
    std::uint32_t key_code;
    std::uint32_t virtual_key;
};

// Every key Keyboard knows. Runs of consecutive codes are spelled out so the
// table reads against a virtual-key chart.
constexpr KeyPair KEY_MAP[] = {
    {1, 27},   {2, 49},   {3, 50},    {4, 51},    {5, 52},    {6, 53},    {7, 54},    {8, 55},    {9, 56},
    {10, 57},  {11, 48},  {14, 8},    {15, 9},    {16, 81},   {17, 87},   {18, 69},   {19, 82},   {20, 84},
    {21, 89},  {22, 85},  {23, 73},   {24, 79},   {25, 80},   {28, 13},   {29, 162},  {30, 65},   {31, 83},
    {32, 68},  {33, 70},  {34, 71},   {35, 72},   {36, 74},   {37, 75},   {38, 76},   {42, 160},  {44, 90},
    {45, 88},  {46, 67},  {47, 86},   {48, 66},   {49, 78},   {50, 77},   {54, 161},  {55, 106},  {56, 164},
    {57, 32},  {58, 20},  {59, 112},  {60, 113},  {61, 114},  {62, 115},  {63, 116},  {64, 117},  {65, 118},
    {66, 119}, {67, 120}, {68, 121},  {69, 144},  {70, 145},  {71, 103},  {72, 104},  {73, 105},  {74, 109},
    {75, 100}, {76, 101}, {77, 102},  {78, 107},  {79, 97},   {80, 98},   {81, 99},   {82, 96},   {83, 110},
    {87, 122}, {88, 123}, {100, 124}, {101, 125}, {102, 126}, {156, 156}, {157, 163}, {181, 111}, {184, 165},
    {199, 36}, {200, 38}, {201, 33},  {203, 37},  {205, 39},  {207, 35},  {208, 40},  {209, 34},  {210, 45},
    {211, 46}, {219, 91}, {220, 92},  {221, 93},  {223, 95},
};

constexpr unsigned char KEY_DOWN = 0x80;

} // namespace

// Lookups mask their index to 0 through 255, so state must hold at least 256 bytes.
struct Keyboard::Private {
    unsigned char state[platform::VIRTUAL_KEY_COUNT] = {};
    std::map<std::uint32_t, std::uint32_t> key_map;
    // Opened at the first update that finds a server, kept until destruction.
    void* display = nullptr;
};

Keyboard::Keyboard() : p_(new Private) {}

Keyboard::~Keyboard() {
    if (p_->display) platform::x11_display_close(p_->display);
    delete p_;
}

bool Keyboard::init() {
    for (const KeyPair& pair : KEY_MAP)
        p_->key_map.emplace(pair.key_code, pair.virtual_key);
    return true;
}

// Each call retries the open until a display is obtained, so a server that appears later is picked
// up. The result is true even without a display and does not tell whether the buffer was
// refreshed.
bool Keyboard::update_key_buffer() {
    if (p_->display == nullptr) p_->display = platform::x11_display_open(nullptr);
    if (p_->display) platform::x11_keyboard_read_state(p_->display, p_->state);
    return true;
}

bool Keyboard::clear_key_buffer() {
    std::memset(p_->state, 0, sizeof(p_->state));
    return true;
}

bool Keyboard::is_key_down(KeyCode key) const {
    return is_key_down_raw(convert_kc_to_vk(key));
}

bool Keyboard::is_virtual_key_down(int virtual_key) const {
    return is_key_down_raw(static_cast<unsigned>(virtual_key));
}

// The mask keeps any argument inside the buffer: 321 reads byte 65, and -1 from
// is_virtual_key_down reads byte 255.
bool Keyboard::is_key_down_raw(unsigned virtual_key) const {
    return (p_->state[virtual_key & 0xFF] & KEY_DOWN) != 0;
}

bool Keyboard::set_key_state(KeyCode key, char state) {
    return set_virtual_key_state(static_cast<int>(convert_kc_to_vk(key)), state);
}

// The host's word decides: there is no asynchronous key state to consult
// here, and a caller that sets a state expects to read it back.
bool Keyboard::set_virtual_key_state(int virtual_key, char state) {
    p_->state[static_cast<unsigned>(virtual_key) & 0xFF] = state != 0 ? KEY_DOWN : 0;
    return true;
}

unsigned Keyboard::convert_kc_to_vk(unsigned key_code) const {
    const auto it = p_->key_map.find(key_code);
    return it == p_->key_map.end() ? 0 : it->second;
}

// The map iterates in ascending key code, which makes the first match the lowest one. Virtual key
// 65 gives 30.
unsigned Keyboard::convert_vk_to_kc(unsigned virtual_key) const {
    for (const auto& [code, vk] : p_->key_map)
        if (vk == virtual_key) return code;
    return 0;
}

} // namespace qvk
