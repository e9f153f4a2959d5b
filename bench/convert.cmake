orb_add_bench(bench_convert ${CMAKE_CURRENT_LIST_DIR}/bench_convert.cpp LIBS orb_parser)
