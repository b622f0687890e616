# The SDL GPU video layer on software Vulkan.
kv_test(gpu_video_test SOURCES gpu_video_test.cpp MODULES sdl3_gpu kernel pgxp TIMEOUT 240)
kv_test(gpu_window_test SOURCES gpu_window_test.cpp MODULES sdl3_gpu kernel pgxp XVFB TIMEOUT 120)
kv_test(gpu_config_test SOURCES gpu_config_test.cpp MODULES sdl3_gpu kernel pgxp TIMEOUT 1200)
