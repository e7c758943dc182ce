# The toolkit as imported targets, one per set of wxWidgets libraries, each
# with the compile flags wx-config gives for that set alone. The display-free
# sets compile with wxUSE_GUI=0, under which the window headers do not
# compile: a display-free library that includes one fails at once.
#
# A target that links the windows' set also links the display-free libraries
# below it; their wxUSE_GUI=0 must not reach it. The windows' set marks its
# users with the QUILLANE_WINDOWS property (a compatible interface property,
# so it is read through the whole link closure), and wxUSE_GUI=0 applies only
# where it is not set.
find_program(QUILLANE_WX_CONFIG NAMES wx-config wx-config-gtk3 REQUIRED)

# quillane_wx_target(<target> <component>...)
function(quillane_wx_target target)
  set(flags_of "")
  foreach(kind cxxflags libs)
    execute_process(COMMAND ${QUILLANE_WX_CONFIG} --${kind} ${ARGN}
      OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${QUILLANE_WX_CONFIG} --${kind} ${ARGN} failed")
    endif()
    separate_arguments(${kind} UNIX_COMMAND "${out}")
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  foreach(flag ${cxxflags})
    if(flag MATCHES "^-I(.*)")
      target_include_directories(${target} INTERFACE ${CMAKE_MATCH_1})
    elseif(flag STREQUAL "-DwxUSE_GUI=0")
      target_compile_definitions(${target} INTERFACE
        $<$<NOT:$<BOOL:$<TARGET_PROPERTY:QUILLANE_WINDOWS>>>:wxUSE_GUI=0>)
    elseif(flag MATCHES "^-D(.*)")
      target_compile_definitions(${target} INTERFACE ${CMAKE_MATCH_1})
    else()
      target_compile_options(${target} INTERFACE ${flag})
    endif()
  endforeach()
  foreach(flag ${libs})
    if(flag MATCHES "^-L(.*)")
      target_link_directories(${target} INTERFACE ${CMAKE_MATCH_1})
    elseif(flag MATCHES "^-l(.*)")
      target_link_libraries(${target} INTERFACE ${CMAKE_MATCH_1})
    else()
      target_link_options(${target} INTERFACE ${flag})
    endif()
  endforeach()
endfunction()

quillane_wx_target(Quillane::wxBase base)
quillane_wx_target(Quillane::wxXml xml base)
quillane_wx_target(Quillane::wxGui core base net xml html adv)
set_target_properties(Quillane::wxGui PROPERTIES
  INTERFACE_QUILLANE_WINDOWS ON
  COMPATIBLE_INTERFACE_BOOL QUILLANE_WINDOWS)
