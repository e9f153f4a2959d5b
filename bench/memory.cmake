# Peak memory of a long calculation; counts the heap with its own operator new.
orb_add_bench(bench_memory ${CMAKE_CURRENT_LIST_DIR}/bench_memory.cpp LIBS orb_calc)
