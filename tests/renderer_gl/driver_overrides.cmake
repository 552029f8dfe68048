# Read by CTest after the discovered test list: the GlDriverOverride<digits>
# tests simulate an older driver, Mesa told to report a lower version, each in
# its own process like every discovered test. A row may name one more
# variable to set.
set(qvk_driver_overrides
  "GlDriverOverride21|2.1"
  "GlDriverOverride31|3.1"
  "GlDriverOverride33|3.3COMPAT"
  "GlDriverOverrideGlsl120|3.3COMPAT|MESA_GLSL_VERSION_OVERRIDE=120")
foreach(test_name IN LISTS qvk_renderer_gl_tests_TESTS)
  foreach(row IN LISTS qvk_driver_overrides)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 suite)
    list(GET row 1 version)
    if(test_name MATCHES "^${suite}\\.")
      set(environment "MESA_GL_VERSION_OVERRIDE=${version}")
      list(LENGTH row columns)
      if(columns GREATER 2)
        list(GET row 2 extra) # a further variable, such as an older shading language
        list(APPEND environment "${extra}")
      endif()
      # With Mesa 22.3.6+deb12u2 the sanitizer build's leak checker itself
      # crashes when this one GUI test on a 2.1 context exits (its tracer
      # takes a SIGSEGV before any report): the test runs without it.
      if(test_name STREQUAL "GlDriverOverride21.GuiUsesClientArraysAndGlsl120")
        list(APPEND environment "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
      endif()
      set_tests_properties("${test_name}" PROPERTIES ENVIRONMENT "${environment}")
    endif()
  endforeach()
endforeach()
