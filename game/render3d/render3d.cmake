# The game's 3D drawing: course items, lighting and the cars' lamp instances.
kv_module(game_render3d SOURCES course_items.cpp lighting.cpp car_lamps.cpp DEPS base)
# Stand-in for the car part lists (the page setting only); replaced by the part lists.
kv_module(game_render3d_minimal SOURCES car_parts_minimal.cpp DEPS base)
