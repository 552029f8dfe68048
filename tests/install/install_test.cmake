# cmake -P script: install, configure, build and run the tiny host (see CMakeLists.txt).
# Inputs: QVK_BUILD_DIR, QVK_HOST_SOURCE, QVK_CXX_COMPILER, QVK_HOST_FLAGS.
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}); the work folder ${work} is kept:\n${out}")
  endif()
endfunction()

if(DEFINED ENV{TMPDIR})
  set(tmp $ENV{TMPDIR})
else()
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 12 tag)
set(work ${tmp}/qvk_install_test_${tag})
set(prefix ${work}/prefix)
set(host ${work}/host)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

run("cmake --install" ${CMAKE_COMMAND} --install ${QVK_BUILD_DIR} --prefix ${prefix})

# What the prefix must hold, and what it must not: no header internal to the library.
foreach(file lib/libqvk_x64.so lib/pkgconfig/qvk_x64.pc lib/cmake/qvk_x64/qvk_x64Config.cmake
             include/qvk/api.h include/qvk/engine/core_api.h)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install put no ${file} under the prefix ${prefix}")
  endif()
endforeach()
file(GLOB_RECURSE internal RELATIVE ${prefix}/include
  ${prefix}/include/*_private.h ${prefix}/include/qvk/renderer_gl/* ${prefix}/include/qvk/support/*)
if(internal)
  message(FATAL_ERROR "headers internal to the library were installed: ${internal}")
endif()

# The host: its two sources, and one that includes every installed header, so
# that a public header leaning on an internal one fails here. A header without
# #pragma once is a table that its includers expand (renderer_operations.h) and
# is compiled through them.
file(COPY ${QVK_HOST_SOURCE}/ DESTINATION ${host})
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/qvk/*.h)
list(SORT headers)
set(all "// Every installed header, on the installed include path only.\n")
foreach(header IN LISTS headers)
  file(STRINGS ${prefix}/include/${header} guard REGEX "^#pragma once")
  if(guard)
    string(APPEND all "#include \"${header}\"\n")
  endif()
endforeach()
file(WRITE ${host}/all_headers.cpp "${all}")

set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run("configuring the host" ${CMAKE_COMMAND} -G Ninja -S ${host} -B ${host}/build
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${QVK_CXX_COMPILER}
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=${QVK_HOST_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${QVK_HOST_FLAGS}")
run("building the host" ${CMAKE_COMMAND} --build ${host}/build)
foreach(program host_by_package host_by_pkgconfig)
  run("running ${program}" ${host}/build/${program} ${work}/${program}.log)
endforeach()

file(REMOVE_RECURSE ${work})
