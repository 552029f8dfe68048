#pragma once
// Where the running program and the temporary files live.
#include "qvk/api.h"

#include <string>

namespace qvk::platform {

// Full path of the running executable, or "" when it cannot be read.
QVK_API std::string executable_path();
// Directory of the running executable, ending with "/" ("./" when unknown).
QVK_API std::string executable_dir();
// $TMPDIR when set and non-empty, else "/tmp"; always ends with "/".
QVK_API std::string temp_dir();

} // namespace qvk::platform
