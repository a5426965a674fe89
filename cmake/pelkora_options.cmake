# Compiler and linker flags belong to our own targets, not to the whole tree:
# every target defined here calls pelkora_target_options.

option(PELKORA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PELKORA_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

function(pelkora_target_options target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return() # header-only: compiled with the flags of the targets that use it
  endif()
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${PELKORA_WARNINGS_AS_ERRORS}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
                                             -Wno-error=maybe-uninitialized
                                             $<$<BOOL:${PELKORA_WARNINGS_AS_ERRORS}>:-Werror>)
  endif()
  if(PELKORA_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
