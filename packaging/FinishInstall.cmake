# Runs at the end of `cmake --install`, after the build's files are in <root>/build-<N>: points `current`
# at the new build, links <prefix>/bin/vantory to it, writes the desktop entry naming the stable path, and
# records every file outside the build folder in <root>/installed-files, and the folders the install made
# in <root>/installed-folders, for scripts/uninstall.
# Set by the install rules: VT_BUILD_FOLDER ("build-7"), VT_DESKTOP_TEMPLATE, VT_LICENCE; by
# StartInstall.cmake: VT_OWNED_FILES, VT_NEW_FOLDERS.
set(vt_prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(vt_root "${vt_prefix}/lib/vantory")

file(MAKE_DIRECTORY "${vt_prefix}/bin" "${vt_prefix}/share/applications" "${vt_prefix}/share/doc/vantory")

# The links are made beside their place and renamed over it, so a program started meanwhile finds the old
# build or the new one.
file(CREATE_LINK "${VT_BUILD_FOLDER}" "${vt_root}/.current-install" SYMBOLIC)
file(RENAME "${vt_root}/.current-install" "${vt_root}/current")
file(CREATE_LINK "../lib/vantory/current/bin/vantory" "${vt_prefix}/bin/.vantory-install" SYMBOLIC)
file(RENAME "${vt_prefix}/bin/.vantory-install" "${vt_prefix}/bin/vantory")

# Exec names the stable path, quoted as desktop entries quote arguments (then escaped once more as a
# string value), so a prefix with spaces or quotes still names one program.
set(vt_exec "${CMAKE_INSTALL_PREFIX}/lib/vantory/current/bin/vantory")
string(REPLACE "\\" "\\\\" vt_exec "${vt_exec}")
string(REPLACE "\"" "\\\"" vt_exec "${vt_exec}")
string(REPLACE "`" "\\`" vt_exec "${vt_exec}")
string(REPLACE "$" "\\$" vt_exec "${vt_exec}")
set(vt_exec "\"${vt_exec}\"")
string(REPLACE "\\" "\\\\" vt_exec "${vt_exec}")
string(REPLACE "%" "%%" vt_exec "${vt_exec}")
set(VT_EXEC "${vt_exec}")
configure_file("${VT_DESKTOP_TEMPLATE}" "${vt_prefix}/share/applications/vantory.desktop" @ONLY)

file(COPY_FILE "${VT_LICENCE}" "${vt_prefix}/share/doc/vantory/fonts-OFL.txt")

list(JOIN VT_OWNED_FILES "\n" vt_text)
file(WRITE "${vt_root}/installed-files" "${vt_text}\n")
list(JOIN VT_NEW_FOLDERS "\n" vt_text)
file(WRITE "${vt_root}/installed-folders" "${vt_text}\n")
message(STATUS "Installed: ${vt_prefix}/bin/vantory -> ${vt_root}/current/bin/vantory (${VT_BUILD_FOLDER})")
