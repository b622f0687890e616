# Pointer tables of loaded blocks; allocations and fatal errors are seen
# through wraps.
kv_test(reloc_test SOURCES reloc_test.cpp MODULES ALL)
kv_wrap(reloc_test realloc fatal_error)
