// The tests' precompiled header's donor (see kv_test_pch in KvModules.cmake):
// an empty file compiled with the tests' options.
