# The shipped programs carry the C++ runtime inside them, so that starting one spends no
# time loading and relocating a shared libstdc++. quaridex-base, which needs no other
# library, links fully static where the toolchain can. Builds with sanitizers keep the
# shared runtimes that their checkers need.
include(CheckLinkerFlag)
option(QUARIDEX_STATIC_RUNTIME "Link the C++ runtime into the programs" ON)
set(QUARIDEX_LINK_STATIC_RUNTIME OFF)
set(QUARIDEX_LINK_STATIC OFF)
if(QUARIDEX_STATIC_RUNTIME AND NOT QUARIDEX_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  check_linker_flag(CXX "-static-libstdc++" QUARIDEX_CAN_LINK_STATIC_RUNTIME)
  check_linker_flag(CXX "-static" QUARIDEX_CAN_LINK_STATIC)
  set(QUARIDEX_LINK_STATIC_RUNTIME ${QUARIDEX_CAN_LINK_STATIC_RUNTIME})
  set(QUARIDEX_LINK_STATIC ${QUARIDEX_CAN_LINK_STATIC})
endif()

# quaridex_static_runtime(TARGET [FULLY]): the C++ runtime and libgcc linked in; with FULLY,
# the whole program static when that links.
function(quaridex_static_runtime target)
  cmake_parse_arguments(LINK "FULLY" "" "" ${ARGN})
  if(LINK_FULLY AND QUARIDEX_LINK_STATIC)
    # A static program at a fixed address: as a static PIE it would relocate itself at every
    # start, some 70,000 instructions, an eighth of a query over the manual.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_link_options(${target} PRIVATE -static)
  elseif(QUARIDEX_LINK_STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
