kv_test(gpu_stream_test SOURCES gpu_stream_test.cpp gpu_recorder.cpp MODULES gpu_stream)
