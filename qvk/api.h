#pragma once
// The root of the library's floors. Folders are built in floors and a folder
// includes only folders below it (scripts/check_floors.py checks it):
// api.h -> platform -> math -> core -> utils -> assets -> gpu -> scene ->
// renderer_gl -> objects, gui, services, loaders -> engine. support/<name>/ uses only
// platform, math and core.
// The library is built with hidden symbols; QVK_API marks what the host, the
// plug-ins and the tests may call.
#define QVK_API __attribute__((visibility("default")))
