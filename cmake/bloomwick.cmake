# Component types register themselves from static initialisers, so executables take the
# whole game and platform archives, not only the objects they reference directly.
function(bw_link_game target)
  set(BW_PLATFORM_ARCHIVES "")
  foreach(lib ${BW_PLATFORM_LIBS})
    list(APPEND BW_PLATFORM_ARCHIVES $<TARGET_FILE:${lib}>)
  endforeach()
  add_dependencies(${target} app game ${BW_PLATFORM_LIBS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE
    -Wl,--whole-archive $<TARGET_FILE:app> $<TARGET_FILE:game> ${BW_PLATFORM_ARCHIVES} -Wl,--no-whole-archive
    bw_deps)
endfunction()
