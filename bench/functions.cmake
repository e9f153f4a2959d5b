# User-defined function chains: time, heap and stack per level of nesting.
orb_add_bench(bench_functions ${CMAKE_CURRENT_LIST_DIR}/bench_functions.cpp LIBS orb_calc)
