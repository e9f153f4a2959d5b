orb_add_bench(bench_scanner ${CMAKE_CURRENT_LIST_DIR}/bench_scanner.cpp LIBS orb_scanner)
