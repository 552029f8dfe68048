#pragma once
// A fresh folder under the system's temporary directory for one test.
// Several builds run their suites at once on one machine, so the name holds
// the process id as well as the caller's tag.
#include <filesystem>
#include <string>

namespace qvk::test {

std::filesystem::path make_temp_dir(const std::string& tag);

} // namespace qvk::test
