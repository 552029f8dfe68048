#pragma once
// Keyboard: a key-state buffer in the layout of the Windows
// virtual-key state table (256 bytes, bit 7 set while a key is down) and the
// translation between KeyCode and virtual keys.
//
// update_key_buffer reads the X server's keyboard when a display opens; with
// no display the buffer keeps what the host set through the set_ operations.
// Not thread-safe.
#include "qvk/api.h"
#include "qvk/core/key_code.h"

namespace qvk {

class QVK_API Keyboard {
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Fills the key map; codes already present keep their entry. True.
    bool init();
    bool update_key_buffer();
    bool clear_key_buffer();
    bool is_key_down(KeyCode key) const;
    // The byte of the key's low 8 bits.
    bool is_virtual_key_down(int virtual_key) const;
    bool is_key_down_raw(unsigned virtual_key) const;
    // 128 when state is not 0, else 0. True.
    bool set_key_state(KeyCode key, char state);
    bool set_virtual_key_state(int virtual_key, char state);
    // 0 when the code has no virtual key.
    unsigned convert_kc_to_vk(unsigned key_code) const;
    // The lowest key code of that virtual key, 0 when none.
    unsigned convert_vk_to_kc(unsigned virtual_key) const;

private:
    struct Private;
    Private* p_;
};

} // namespace qvk
