# Read by CTest after the discovered test list: NvgGlDriverOverride21 runs in
# its own process with Mesa told to report GL 2.1.
foreach(test_name IN LISTS qvk_gui_tests_TESTS qvk_gui_gl_tests_TESTS)
  if(test_name MATCHES "^NvgGlDriverOverride21\\.")
    set_tests_properties("${test_name}" PROPERTIES ENVIRONMENT "MESA_GL_VERSION_OVERRIDE=2.1")
  endif()
endforeach()
