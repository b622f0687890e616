# The game's 3D drawing: course items and lighting.
kv_module(game_render3d SOURCES course_items.cpp lighting.cpp DEPS base)
# Stand-in for the car part lists (the page setting only); replaced by the part lists.
kv_module(game_render3d_minimal SOURCES car_parts_minimal.cpp DEPS base)
