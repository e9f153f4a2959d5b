orb_add_bench(bench_rules ${CMAKE_CURRENT_LIST_DIR}/bench_rules.cpp LIBS orb_parser)
