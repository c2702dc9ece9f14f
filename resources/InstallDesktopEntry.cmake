# Writes papyrell.desktop into the installation folder with the absolute paths of the
# program and its icon. Runs at install time, since `cmake --install --prefix DIR` fixes
# the folder only then. Expects PAPYRELL_DESKTOP_IN (the template) and
# PAPYRELL_DESKTOP_OUT (a scratch file in the build tree).

# A value of the Exec key: quoted when it holds anything beyond plain path characters,
# with the quoting and the string escapes of the desktop entry format.
function(papyrell_desktop_exec path out)
  string(REPLACE "%" "%%" value "${path}")
  if(value MATCHES "[^-A-Za-z0-9_./+,:@%=]")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "`" "\\`" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    set(value "\"${value}\"")
  endif()
  string(REPLACE "\\" "\\\\" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

get_filename_component(papyrell_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(papyrell_prefix MATCHES "[\r\n]")
  message(FATAL_ERROR "papyrell.desktop: the installation folder name holds a line break")
endif()
papyrell_desktop_exec("${papyrell_prefix}/papyrell" PAPYRELL_DESKTOP_EXEC)
string(REPLACE "\\" "\\\\" PAPYRELL_DESKTOP_ICON "${papyrell_prefix}/papyrell.png")
configure_file("${PAPYRELL_DESKTOP_IN}" "${PAPYRELL_DESKTOP_OUT}" @ONLY)
file(INSTALL "${PAPYRELL_DESKTOP_OUT}" DESTINATION "${CMAKE_INSTALL_PREFIX}")
