# The icon-sheet dump (tools/icon_sheet.h) on generated discs.
kv_test(icon_sheet_test SOURCES icon_sheet_test.cpp ${KV_GAME_DATA_SOURCES} MODULES disc_check cdimage)
if(TARGET icon_sheet_test)
  target_link_libraries(icon_sheet_test PRIVATE kv_icon_sheet stb)
endif()
