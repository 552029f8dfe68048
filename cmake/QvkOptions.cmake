# Compiler settings shared by every target of the project.
function(qvk_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(QVK_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
