# Widescreen and the HD sprite atlas on software Vulkan (offscreen).
kv_test(widescreen_test SOURCES widescreen_test.cpp MODULES ALL TIMEOUT 120)
kv_test(atlas_test SOURCES atlas_test.cpp MODULES ALL TIMEOUT 120)
