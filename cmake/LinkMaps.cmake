# kom_record_links(<target>): the linker writes a map of what it took into
# the program, <target>.map beside it, and the target's KOM_LINK_MAP names
# it. The packaging tests check every library in it against the notices the
# package carries.
function(kom_record_links target)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  target_link_options(${target} PRIVATE "LINKER:-Map=${map}")
  set_property(TARGET ${target} PROPERTY KOM_LINK_MAP ${map})
endfunction()
