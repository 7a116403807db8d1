# Run by CPack on the staged files before it builds the package: Debian wants
# manual pages and its changelog compressed with gzip -9n (no name, no time
# stamp, so the same sources give the same bytes).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

find_program(GZIP gzip REQUIRED)
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

execute_process(COMMAND ${GZIP} -9nf "${root}/${CPACK_PLIXEN_MANDIR}/man1/plixen.1"
                COMMAND_ERROR_IS_FATAL ANY)

set(changelog "${root}/${CPACK_PLIXEN_DOCDIR}/changelog.Debian")
file(COPY_FILE "${CPACK_PLIXEN_DEBIAN_DIR}/changelog" "${changelog}")
file(CHMOD "${changelog}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND ${GZIP} -9nf "${changelog}" COMMAND_ERROR_IS_FATAL ANY)

# CPack's strip leaves the compiler's notes in; a package wants them out.
execute_process(COMMAND ${CPACK_PLIXEN_STRIP} --remove-section=.comment --remove-section=.note
                        "${root}/${CPACK_PLIXEN_BINDIR}/plixen"
                COMMAND_ERROR_IS_FATAL ANY)
