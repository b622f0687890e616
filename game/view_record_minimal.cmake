# Stand-in for the game's 3D view record (the normal view); removed when the
# game's 3D code lands.
kv_module(view_record_minimal SOURCES view_record_minimal.cpp DEPS base)
