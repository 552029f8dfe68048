#pragma once
// The library is built with hidden symbols; QVK_API marks what the host, the
// plug-ins and the tests may call.
#define QVK_API __attribute__((visibility("default")))
