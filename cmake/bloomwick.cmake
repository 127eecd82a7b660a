# Component types register themselves from static initialisers, so executables take the
# whole game and platform archives, not only the objects they reference directly.
function(bw_link_game target)
  add_dependencies(${target} app game platform)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE
    -Wl,--whole-archive $<TARGET_FILE:app> $<TARGET_FILE:game> $<TARGET_FILE:platform> -Wl,--no-whole-archive
    bw_deps)
endfunction()
