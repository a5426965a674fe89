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

# Precompiles HEADERS for `target` when PELKORA_PRECOMPILED_HEADERS is on;
# REUSE_FROM other takes the precompiled headers of `other` instead, which must
# be compiled with the same options.
function(pelkora_precompiled_headers target)
  cmake_parse_arguments(arg "" "REUSE_FROM" "HEADERS" ${ARGN})
  if(NOT PELKORA_PRECOMPILED_HEADERS)
    return()
  endif()
  if(arg_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${arg_REUSE_FROM})
  else()
    target_precompile_headers(${target} PRIVATE ${arg_HEADERS})
  endif()
  if(NOT MSVC)
    # ccache needs the precompiled header named in the preprocessed source. A
    # precompiled header the compiler cannot use (options that differ) only
    # costs time, so it is a warning, never an error.
    target_compile_options(${target} PRIVATE -fpch-preprocess -Winvalid-pch -Wno-error=invalid-pch)
  endif()
endfunction()
