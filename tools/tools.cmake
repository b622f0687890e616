# Developer programs. korvane-icon-sheet writes the garage's icon sheet of a
# disc image to a PNG; its work is in kv_icon_sheet, which its test links.
add_library(kv_icon_sheet STATIC ${CMAKE_CURRENT_LIST_DIR}/icon_sheet.cpp)
target_link_libraries(kv_icon_sheet PUBLIC kvs_disc_check kvs_cdimage stb kv_common)
add_executable(korvane-icon-sheet ${CMAKE_CURRENT_LIST_DIR}/icon_sheet_main.cpp)
target_link_libraries(korvane-icon-sheet PRIVATE kv_icon_sheet kv_common)
