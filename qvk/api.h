#pragma once
// The root of the library's floors: every folder may include it. The floor
// table, the one copy of the order, is in scripts/check_floors.py.
// The library is built with hidden symbols; QVK_API marks what the host, the
// plug-ins and the tests may call.
#define QVK_API __attribute__((visibility("default")))
