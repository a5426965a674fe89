# Sources are collected per folder so that adding a class needs no edit here.
# CONFIGURE_DEPENDS makes the build notice new files.
function(pelkora_glob out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
