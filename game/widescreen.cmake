# The game layer's widescreen hooks: the frame's margin, the screen-edge
# offsets of 2D elements and the rooms set at the end of each frame.
kv_module(game_widescreen SOURCES widescreen.cpp DEPS base sdl3_widescreen game_view_record)
