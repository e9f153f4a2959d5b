# The calculator window: its first show and the time a result takes to appear.
if(TARGET orb_app_window)
  orb_add_bench(bench_window ${CMAKE_CURRENT_LIST_DIR}/bench_window.cpp LIBS orb_app_window Qt6::Test)
endif()
