# Run after the plug-in is linked (cmake -P, with NM, PLUGIN, OUT_LD and OUT_DYN
# set, and RUNTIME true where the host carries the C++ runtime too): writes
# the names of the drawing library (and of the runtime) the plug-in calls,
# for the host's link, which takes them from their archives.
#   DrawingNames.ld: EXTERN(...) of every such name, so that the archive's
#                    units defining them are linked even where the host itself
#                    calls none of them (the fonts' and the recording's);
#   DrawingNames.dyn: the same names, the host's exports, where the plug-in
#                    binds to them when it is loaded.
# Only the drawing library's public names (cairo_*) and the C++ runtime's
# (mangled names, and its __cxa_* and personality entry points; the plug-in
# defines every mangled name of its own) are listed.
foreach(_var NM PLUGIN OUT_LD OUT_DYN)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "DrawingNames.cmake: ${_var} is not set")
  endif()
endforeach()
execute_process(COMMAND ${NM} -D --undefined-only ${PLUGIN} OUTPUT_VARIABLE _undefined RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "DrawingNames.cmake: ${NM} failed on ${PLUGIN}")
endif()
if(RUNTIME)
  string(REGEX MATCHALL "[ \t]U[ \t]+(cairo_|_Z|__cxa_|__gxx_personality_)[A-Za-z0-9_]+" _lines "${_undefined}")
else()
  string(REGEX MATCHALL "[ \t]U[ \t]+cairo_[A-Za-z0-9_]+" _lines "${_undefined}")
endif()
set(_names)
foreach(_line ${_lines})
  string(REGEX REPLACE ".*U[ \t]+" "" _name "${_line}")
  list(APPEND _names ${_name})
endforeach()
# The C library's own entry points of the same family.
list(REMOVE_ITEM _names __cxa_atexit __cxa_finalize __cxa_thread_atexit_impl)
list(REMOVE_DUPLICATES _names)
list(SORT _names)
if(NOT _names)
  message(FATAL_ERROR "DrawingNames.cmake: the plug-in calls no drawing function (${PLUGIN})")
endif()
list(JOIN _names " " _extern)
list(JOIN _names ";\n  " _dynamic)
set(_ld "EXTERN(${_extern})\n")
set(_dyn "{\n  ${_dynamic};\n};\n")
# Written only when they change, so that an unchanged list relinks nothing.
foreach(_pair "OUT_LD;_ld" "OUT_DYN;_dyn")
  list(GET _pair 0 _file_var)
  list(GET _pair 1 _text_var)
  set(_old "")
  if(EXISTS ${${_file_var}})
    file(READ ${${_file_var}} _old)
  endif()
  if(NOT _old STREQUAL "${${_text_var}}")
    file(WRITE ${${_file_var}} "${${_text_var}}")
  endif()
endforeach()
