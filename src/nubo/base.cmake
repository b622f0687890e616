kv_module(base SOURCES
  nubo_log.cpp
  nubo_path.cpp
  ../platform/sdl3_os.cpp
  ../platform/plat_win.cpp)
