# cmake -P script: install, check, configure, build and run the tiny host (see CMakeLists.txt).
# Inputs: QVK_BUILD_DIR, QVK_HOST_SOURCE, QVK_README, QVK_CXX_COMPILER, QVK_HOST_FLAGS.
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}); the work folder ${work} is kept:\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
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
             include/qvk/api.h include/qvk/engine/core_api.h include/qvk/geometry/geometry_core.h)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install put no ${file} under the prefix ${prefix}")
  endif()
endforeach()
file(GLOB_RECURSE internal RELATIVE ${prefix}/include
  ${prefix}/include/*_private.h ${prefix}/include/qvk/renderer_gl/* ${prefix}/include/qvk/support/*)
if(internal)
  message(FATAL_ERROR "headers internal to the library were installed: ${internal}")
endif()

# A host gets no OS or third-party header through ours (OpenSSL, stb, EGL, X11,
# POSIX ...): an installed header includes only the C++ standard library (names
# without a dot or a slash), the compiler's intrinsics and other qvk headers.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/qvk/*.h)
list(SORT headers)
set(foreign "")
foreach(header IN LISTS headers)
  file(STRINGS ${prefix}/include/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" name "${line}")
    if(name MATCHES "[./]" AND NOT name MATCHES "^[a-z0-9]*intrin\\.h$")
      string(APPEND foreign "\n  ${header}: <${name}>")
    endif()
  endforeach()
endforeach()
if(foreign)
  message(FATAL_ERROR "installed headers include OS or third-party headers:${foreign}")
endif()

# The host: its source, and one that includes every installed header, so that a
# public header leaning on an internal one fails here. A header without
# #pragma once is a table that its includers expand (renderer_operations.h) and
# is compiled through them; alone it must stop with its own message.
file(COPY ${QVK_HOST_SOURCE}/ DESTINATION ${host})
set(all "// Every installed header, on the installed include path only.\n")
foreach(header IN LISTS headers)
  file(STRINGS ${prefix}/include/${header} guard REGEX "^#pragma once")
  if(guard)
    string(APPEND all "#include \"${header}\"\n")
  endif()
endforeach()
file(WRITE ${host}/all_headers.cpp "${all}")
file(WRITE ${host}/table_alone.cpp "#include \"qvk/gpu/renderer_operations.h\"\n")
execute_process(COMMAND ${QVK_CXX_COMPILER} -std=c++20 -fsyntax-only -I${prefix}/include ${host}/table_alone.cpp
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0 OR NOT out MATCHES "#error.*define QVK_RENDERER_OP")
  message(FATAL_ERROR "renderer_operations.h included alone did not stop with its #error (${status}):\n${out}")
endif()

# The README shows this host as it is.
file(READ ${QVK_README} readme)
file(READ ${QVK_HOST_SOURCE}/host.cpp host_text)
string(FIND "${readme}" "${host_text}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show tests/install/host/host.cpp as it is")
endif()

# Through the CMake package.
run("configuring the host" ${CMAKE_COMMAND} -G Ninja -S ${host} -B ${host}/build
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${QVK_CXX_COMPILER}
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=${QVK_HOST_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${QVK_HOST_FLAGS}")
run("building the host" ${CMAKE_COMMAND} --build ${host}/build)

# Through pkg-config, as the README's line does: its flags alone give C++20.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run("pkg-config" pkg-config --cflags --libs qvk_x64)
string(STRIP "${run_output}" pc_flags)
if(NOT pc_flags MATCHES "(^| )-std=c\\+\\+20( |$)")
  message(FATAL_ERROR "the pkg-config flags lack -std=c++20, which the headers need: ${pc_flags}")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(host_flags UNIX_COMMAND "${QVK_HOST_FLAGS}")
run("building the host through pkg-config" ${QVK_CXX_COMPILER} -o ${host}/build/host_by_pkgconfig
  ${host}/host.cpp ${host}/all_headers.cpp ${host_flags} ${pc_flags})

set(ENV{LD_LIBRARY_PATH} ${prefix}/lib)
foreach(program host_by_package host_by_pkgconfig)
  set(log ${work}/${program}.log)
  run("running ${program}" ${host}/build/${program} ${log})
  if(NOT run_output MATCHES "(^|\n)engine: [^(\n]+")
    message(FATAL_ERROR "${program} printed no engine codename:\n${run_output}")
  endif()
  file(READ ${log} log_text)
  foreach(line "initialization ok." "host stopped")
    string(FIND "${log_text}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the log of ${program} has no \"${line}\":\n${log_text}")
    endif()
  endforeach()
endforeach()

file(REMOVE_RECURSE ${work})
