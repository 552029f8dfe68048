// stb_truetype compiled into the fuzz target from Debian's header (the same
// version as its libstb), so the sanitizers see stb's own reads too.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
