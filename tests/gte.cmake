kv_test(gte_test SOURCES gte_test.cpp MODULES libgte)
kv_test(gte_random_test SOURCES gte_random_test.cpp MODULES libgte)
kv_benchmark(gte_bench SOURCES bench_gte.cpp MODULES libgte)
