# Run by CPack on the staged files before it makes the Debian package of
# them: what Debian asks of a package beyond a plain install. Manual pages
# and the changelog are compressed with gzip -9n, which leaves the name and
# time out of the header, so the same files always give the same package.
find_program(VESK_GZIP gzip REQUIRED)
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(searchable OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# CPack has stripped the programs; Debian's own tools also drop the
# compiler's notes, which the programs do not need.
foreach(program IN LISTS CPACK_VESK_PROGRAMS)
  execute_process(COMMAND "${CPACK_VESK_STRIP}" --remove-section=.comment --remove-section=.note
                          "${root}/${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB pages "${root}/${CPACK_VESK_MANDIR}/man*/*")
foreach(page IN LISTS pages)
  execute_process(COMMAND "${VESK_GZIP}" -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(changelog "${root}/${CPACK_VESK_DOCDIR}/changelog.Debian")
file(COPY_FILE "${CPACK_VESK_PACKAGING_DIR}/changelog" "${changelog}")
execute_process(COMMAND "${VESK_GZIP}" -9nf "${changelog}" COMMAND_ERROR_IS_FATAL ANY)

# The overrides for a static PIE, with their reason, only where the
# programs are ones, and only for the programs in the package: lintian
# reports an override that nothing needs.
file(READ "${CPACK_VESK_PACKAGING_DIR}/lintian-overrides" overrides)
if(NOT CPACK_VESK_STATIC_PIE)
  string(REGEX REPLACE "(#[^\n]*\n)*(vesk: shared-library-lacks-prerequisites[^\n]*\n)+\n?" "" overrides "${overrides}")
else()
  # The overrides of programs that were not built go too.
  foreach(tool vesk-list vesk-lsp)
    if(NOT CPACK_VESK_PROGRAMS MATCHES "/${tool}$|/${tool};")
      string(REPLACE "vesk: shared-library-lacks-prerequisites [usr/bin/${tool}]\n" "" overrides "${overrides}")
    endif()
  endforeach()
endif()
file(WRITE "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}" "${overrides}")

# Emacs reads its site start-up files from /etc, outside the prefix that
# the install puts its sysconfdir under; packaging/conffiles names the file.
set(etc "${CPACK_TEMPORARY_DIRECTORY}/etc")
file(MAKE_DIRECTORY "${etc}")
file(RENAME "${root}/${CPACK_VESK_SYSCONFDIR}/emacs" "${etc}/emacs")
file(REMOVE_RECURSE "${root}/${CPACK_VESK_SYSCONFDIR}")

# Directories made on the way to an installed file take the umask of
# whoever builds the package, and copies take the checkout's permissions;
# in a package, directories and programs are 0755 and other files 0644.
foreach(top IN ITEMS "${root}" "${etc}")
  file(GLOB_RECURSE staged LIST_DIRECTORIES true RELATIVE "${top}" "${top}/*")
  file(CHMOD "${top}" PERMISSIONS ${searchable})
  foreach(path IN LISTS staged)
    if(IS_DIRECTORY "${top}/${path}" OR (top STREQUAL root AND path MATCHES "^bin/"))
      file(CHMOD "${top}/${path}" PERMISSIONS ${searchable})
    else()
      file(CHMOD "${top}/${path}" PERMISSIONS ${readable})
    endif()
  endforeach()
endforeach()
