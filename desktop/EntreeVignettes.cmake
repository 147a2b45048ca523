# Run by `cmake --install` (desktop/CMakeLists.txt): writes the thumbnailer
# entry TAMREL_ENTREE from TAMREL_ENTREE_MODELE with the host's installed path.
set(_hote "${CMAKE_INSTALL_PREFIX}/bin/tamrel-ql")
# The desktop entries' escapes: a string value doubles its backslashes;
# TryExec is such a value.
string(REPLACE "\\" "\\\\" TRY_EXEC "${_hote}")
# Exec quotes an argument holding a reserved character, with a backslash
# before its quote, backquote, dollar and backslash, then the string value's
# escape doubles every backslash; a percent sign is written twice.
set(EXEC_HOTE "${_hote}")
if(_hote MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" EXEC_HOTE "${EXEC_HOTE}")
  string(REPLACE "\"" "\\\"" EXEC_HOTE "${EXEC_HOTE}")
  string(REPLACE "`" "\\`" EXEC_HOTE "${EXEC_HOTE}")
  string(REPLACE "$" "\\$" EXEC_HOTE "${EXEC_HOTE}")
  string(REPLACE "\\" "\\\\" EXEC_HOTE "${EXEC_HOTE}")
  set(EXEC_HOTE "\"${EXEC_HOTE}\"")
endif()
string(REPLACE "%" "%%" EXEC_HOTE "${EXEC_HOTE}")
configure_file("${TAMREL_ENTREE_MODELE}" "${TAMREL_ENTREE}" @ONLY)
