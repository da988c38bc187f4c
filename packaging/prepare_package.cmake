# Run by CPack once the files are staged (and stripped): Debian wants the
# manual page and the changelog compressed with gzip -9n, and programs
# without the compilers' .comment section.
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(documents "${staged}")
list(FILTER documents INCLUDE REGEX "/man1/[^/]+\\.1$|/doc/sorvadel/changelog$")
foreach(file IN LISTS documents)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${file}")
  endif()
endforeach()
set(programs "${staged}")
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
foreach(file IN LISTS programs)
  execute_process(COMMAND objcopy --remove-section=.comment "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot remove the .comment section of ${file}")
  endif()
endforeach()

# What a plain install carries and the package does not: the list of the
# installed files and their uninstaller, as dpkg keeps its own.
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
foreach(file IN LISTS CPACK_SORVADEL_PLAIN_INSTALL_ONLY)
  file(REMOVE "${usr}/${file}")
endforeach()

# Built with _FORTIFY_SOURCE, the program calls no function that the C
# library fortifies (it reads and writes through descriptors alone), which
# lintian cannot tell from a build without it.
file(WRITE "${usr}/share/lintian/overrides/sorvadel"
     "# Built with -D_FORTIFY_SOURCE=2; it calls no function the C library fortifies.\n"
     "sorvadel: hardening-no-fortify-functions [usr/bin/sorvadel]\n")
