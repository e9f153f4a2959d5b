# bench_peers: OrbCalc beside the expression engines people embed (tinyexpr,
# ExprTk, muParser) and a hand-written limit. Built only with ORB_BENCH_PEERS;
# the peers are read where ORB_PEERS_DIR points, never copied here.
if(NOT ORB_BENCH_PEERS)
  return()
endif()

foreach(peer tinyexpr/tinyexpr.c tinyexpr/tinyexpr.h exprtk/exprtk.hpp)
  if(NOT EXISTS ${ORB_PEERS_DIR}/${peer})
    message(FATAL_ERROR "ORB_BENCH_PEERS: ${ORB_PEERS_DIR}/${peer} not found (set ORB_PEERS_DIR to the folder of tinyexpr/ and exprtk/)")
  endif()
endforeach()
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(PEER_MUPARSER QUIET IMPORTED_TARGET muparser)
endif()
if(NOT PEER_MUPARSER_FOUND)
  message(FATAL_ERROR "ORB_BENCH_PEERS: muParser not found by pkg-config (install libmuparser-dev)")
endif()

# tinyexpr is C: the language is needed by this program alone. Its own
# warnings are not ours to mend.
enable_language(C)
add_library(orb_peer_tinyexpr STATIC ${ORB_PEERS_DIR}/tinyexpr/tinyexpr.c)
target_include_directories(orb_peer_tinyexpr SYSTEM PUBLIC ${ORB_PEERS_DIR}/tinyexpr)
target_compile_options(orb_peer_tinyexpr PRIVATE -w)
target_link_libraries(orb_peer_tinyexpr PUBLIC m)

# ExprTk in one translation unit of its own, at -O2 without debug
# information (which would double its time and memory).
add_library(orb_peer_exprtk STATIC ${CMAKE_CURRENT_LIST_DIR}/bench_peers_exprtk.cpp)
target_include_directories(orb_peer_exprtk SYSTEM PRIVATE ${ORB_PEERS_DIR}/exprtk)
target_compile_options(orb_peer_exprtk PRIVATE -O2 -g0)
target_link_libraries(orb_peer_exprtk PRIVATE benchmark::benchmark)

orb_add_bench(bench_peers ${CMAKE_CURRENT_LIST_DIR}/bench_peers.cpp
              LIBS orb_calc orb_peer_exprtk orb_peer_tinyexpr PkgConfig::PEER_MUPARSER)
