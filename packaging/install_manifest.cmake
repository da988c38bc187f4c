# Included by the install itself. A plain install leaves a list of what it
# put in place, files and the folders it created, beside an uninstaller, both
# in the documents folder, so that the uninstall removes what this install
# did whatever was installed elsewhere since: CMake's own install_manifest.txt
# in the build folder is rewritten by every install, cpack's included. The
# package leaves both out, as dpkg keeps its own list.

# The folders of the install, given relative to the prefix, that do not exist
# yet, with their ancestors and the prefix's own, deepest first, up to the
# folder it is staged in (`DESTDIR`), which is no part of it; and those that
# an earlier install of this prefix recorded as its own.
function(sorvadel_manifest_begin manifest folders)
  get_filename_component(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(stage "")
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    get_filename_component(stage "$ENV{DESTDIR}" ABSOLUTE)
  endif()
  set(created "")
  foreach(folder IN LISTS folders)
    set(path "${root}/${folder}")
    while(NOT IS_DIRECTORY "${path}" AND NOT path STREQUAL stage)
      list(APPEND created "${path}")
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endforeach()
  if(EXISTS "${root}/${manifest}")
    file(STRINGS "${root}/${manifest}" earlier REGEX "/$")
    foreach(entry IN LISTS earlier)
      if(IS_ABSOLUTE "${entry}")
        # The prefix or a folder above it, as installed: staged here too.
        get_filename_component(path "$ENV{DESTDIR}${entry}" ABSOLUTE)
        sorvadel_holds("${path}" "${root}" above)
        if(NOT above)
          continue()
        endif()
      else()
        get_filename_component(path "${root}/${entry}" ABSOLUTE)
      endif()
      list(APPEND created "${path}")
    endforeach()
  endif()
  list(REMOVE_DUPLICATES created)
  set(sorvadel_manifest "${manifest}" PARENT_SCOPE)
  set(sorvadel_created_folders "${created}" PARENT_SCOPE)
endfunction()

# Whether `folder` is `path` or holds it, however deep; both absolute.
function(sorvadel_holds folder path result)
  string(REGEX REPLACE "/+$" "" folder "${folder}")
  string(LENGTH "${folder}" length)
  string(LENGTH "${path}" path_length)
  set(${result} FALSE PARENT_SCOPE)
  if(length GREATER path_length)
    return()
  endif()
  string(SUBSTRING "${path}/" 0 ${length} start)
  string(SUBSTRING "${path}/" ${length} 1 after)
  if(start STREQUAL folder AND after STREQUAL "/")
    set(${result} TRUE PARENT_SCOPE)
  endif()
endfunction()

# Writes the list: the files installed, this list and the uninstaller
# included, then the created folders, deepest first, each with a trailing
# slash. Files and the folders inside the prefix are given relative to it,
# so that a staged install lists the same as a real one; the prefix itself
# and the folders above it that the install made are given by their paths
# as installed, `DESTDIR` left out.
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
    if(NOT IS_DIRECTORY "${folder}")
      continue()
    endif()
    sorvadel_holds("${folder}" "${root}" above)
    if(above)
      # As many folders up from the prefix as from the root.
      file(RELATIVE_PATH up "${folder}" "${root}")
      set(installed "${prefix}")
      if(NOT up STREQUAL "")
        string(REGEX REPLACE "[^/]+" ".." up "${up}")
        get_filename_component(installed "${prefix}/${up}" ABSOLUTE)
      endif()
      string(REGEX REPLACE "/+$" "" installed "${installed}")
      string(APPEND text "${installed}/\n")
    else()
      file(RELATIVE_PATH relative "${root}" "${folder}")
      string(APPEND text "${relative}/\n")
    endif()
  endforeach()
  file(WRITE "${root}/${sorvadel_manifest}" "${text}")
  message(STATUS "Installing: ${root}/${sorvadel_manifest}")
  set(CMAKE_INSTALL_MANIFEST_FILES ${files} PARENT_SCOPE)
endfunction()
