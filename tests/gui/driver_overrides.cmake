# Read by CTest after the discovered test list.
# - NvgGlDriverOverride21 runs in its own process with Mesa told to report GL 2.1.
# - The Vulkan overlay tests run without the leak check of the sanitizer build:
#   the Vulkan loader unloads the driver and the validation layer when the
#   test's instance is destroyed, and what they keep is then reported from a
#   module no longer mapped, whose frames cannot be named or suppressed. The
#   overlay's own Vulkan objects are checked by the validation layer when the
#   device is destroyed, and its host memory by the GL overlay's tests.
foreach(test_name IN LISTS qvk_gui_tests_TESTS qvk_gui_gl_tests_TESTS)
  if(test_name MATCHES "^NvgGlDriverOverride21\\.")
    set_tests_properties("${test_name}" PROPERTIES ENVIRONMENT "MESA_GL_VERSION_OVERRIDE=2.1")
  elseif(test_name MATCHES "^OsdVkTest\\.")
    set_tests_properties("${test_name}" PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
  endif()
endforeach()
