# Sources are collected per folder so that adding a class needs no edit here.
# CONFIGURE_DEPENDS makes the build notice new files. Every folder named must
# exist: a folder that is gone (or mistyped) stops the configuration instead of
# silently adding nothing.
function(pelkora_glob out)
  set(files)
  foreach(dir IN LISTS ARGN)
    if(NOT IS_DIRECTORY "${dir}")
      message(FATAL_ERROR "pelkora_glob: no source folder ${dir}")
    endif()
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
