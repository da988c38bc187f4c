# Included by the install itself. A plain install leaves a list of what it
# put in place, files and the folders it created, beside an uninstaller, both
# in the documents folder, so that the uninstall removes what this install
# did whatever was installed elsewhere since: CMake's own install_manifest.txt
# in the build folder is rewritten by every install, cpack's included. The
# package leaves both out, as dpkg keeps its own list.

# The folders of the install, given relative to the prefix, that do not exist
# yet, with their ancestors and the prefix's own, deepest first; and those
# that an earlier install of this prefix recorded as its own.
function(sorvadel_manifest_begin manifest folders)
  get_filename_component(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(created "")
  foreach(folder IN LISTS folders)
    set(path "${root}/${folder}")
    while(NOT IS_DIRECTORY "${path}")
      list(APPEND created "${path}")
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endforeach()
  if(EXISTS "${root}/${manifest}")
    file(STRINGS "${root}/${manifest}" earlier REGEX "/$")
    foreach(entry IN LISTS earlier)
      get_filename_component(path "${root}/${entry}" ABSOLUTE)
      list(APPEND created "${path}")
    endforeach()
  endif()
  list(REMOVE_DUPLICATES created)
  set(sorvadel_manifest "${manifest}" PARENT_SCOPE)
  set(sorvadel_created_folders "${created}" PARENT_SCOPE)
endfunction()

# Writes the list: the files installed, this list and the uninstaller
# included, then the created folders, deepest first, each with a trailing
# slash; every entry relative to the prefix, so that a staged install lists
# the same as a real one.
function(sorvadel_manifest_end)
  get_filename_component(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(files ${CMAKE_INSTALL_MANIFEST_FILES})
  list(APPEND files "${CMAKE_INSTALL_PREFIX}/${sorvadel_manifest}")
  list(REMOVE_DUPLICATES files)
  set(text "")
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  foreach(file IN LISTS files)
    get_filename_component(file "${file}" ABSOLUTE)
    file(RELATIVE_PATH relative "${prefix}" "${file}")
    string(APPEND text "${relative}\n")
  endforeach()
  # Deepest first: a longer path can only be inside a shorter one.
  set(folders "")
  foreach(folder IN LISTS sorvadel_created_folders)
    string(LENGTH "${folder}" length)
    math(EXPR key "100000 + ${length}")
    list(APPEND folders "${key}|${folder}")
  endforeach()
  list(SORT folders ORDER DESCENDING)
  foreach(keyed IN LISTS folders)
    string(REGEX REPLACE "^[0-9]+\\|" "" folder "${keyed}")
    if(IS_DIRECTORY "${folder}")
      file(RELATIVE_PATH relative "${root}" "${folder}")
      if(relative STREQUAL "")
        set(relative .)
      endif()
      string(APPEND text "${relative}/\n")
    endif()
  endforeach()
  file(WRITE "${root}/${sorvadel_manifest}" "${text}")
  message(STATUS "Installing: ${root}/${sorvadel_manifest}")
  set(CMAKE_INSTALL_MANIFEST_FILES ${files} PARENT_SCOPE)
endfunction()
