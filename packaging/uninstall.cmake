# Removes what the install beside it put in place, as listed in
# installed-files: every file, then each folder that the install created,
# when nothing else has been put in it since.
#
#   cmake -P PREFIX/share/doc/sorvadel/uninstall.cmake
cmake_minimum_required(VERSION 3.25)
set(manifest "${CMAKE_CURRENT_LIST_DIR}/installed-files")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "${manifest} is missing: nothing to uninstall")
endif()
# The list is relative to the prefix, three folders up from this one.
get_filename_component(prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
file(STRINGS "${manifest}" entries)
set(folders "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "/$")
    list(APPEND folders "${entry}")
  elseif(entry STREQUAL "" OR IS_ABSOLUTE "${entry}" OR entry MATCHES "(^|/)\\.\\.(/|$)")
    message(FATAL_ERROR "${manifest}: not a file of the install: '${entry}'")
  elseif(EXISTS "${prefix}/${entry}" OR IS_SYMLINK "${prefix}/${entry}")
    message(STATUS "Removing: ${prefix}/${entry}")
    file(REMOVE "${prefix}/${entry}")
  endif()
endforeach()
# Deepest first, as listed; a folder that holds anything else stays.
foreach(folder IN LISTS folders)
  get_filename_component(path "${prefix}/${folder}" ABSOLUTE)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(GLOB left LIST_DIRECTORIES true "${path}/*" "${path}/.*")
    if(left)
      message(STATUS "Keeping: ${path}, which holds other files")
    else()
      message(STATUS "Removing: ${path}/")
      file(REMOVE_RECURSE "${path}")
    endif()
  endif()
endforeach()
