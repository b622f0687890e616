# The game's 3D drawing: course items, lighting and the cars' lamp instances.
kv_module(game_render3d SOURCES course_items.cpp lighting.cpp car_lamps.cpp DEPS base)
# Stand-ins for the car part lists (the page setting only), the menus' 3D
# objects and the race start object (they draw nothing); replaced by the part
# lists, the menu objects and the dot logo.
kv_module(game_render3d_minimal SOURCES car_parts_minimal.cpp menu_objects_minimal.cpp DEPS base)
# The view record in the view scratch and the geometry set-ups made from it.
kv_module(game_view_record SOURCES view_record.cpp DEPS base libgte game_maths game_data game_race)
