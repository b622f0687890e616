# Odd and hostile files where the program keeps its own (card folders, the
# preferences file and the log), first saves of the game file killed at
# random points, two copies of the program saving to one card folder, and a
# card save on a full disk.
kv_test(hostile_files_test SOURCES hostile_files_test.cpp MODULES ALL PROGRAM ENV "NUBO_CARD_TIMING=instant" TIMEOUT 180)
kv_test(first_save_kill_test SOURCES first_save_kill_test.cpp MODULES ALL ENV "NUBO_CARD_TIMING=instant" TIMEOUT 180)
kv_test(card_two_copies_test SOURCES card_two_copies_test.cpp MODULES ALL ENV "NUBO_CARD_TIMING=instant")
kv_test(card_disk_full_test SOURCES card_disk_full_test.cpp MODULES ALL ENV "NUBO_CARD_TIMING=instant")
# SIGTERM and SIGINT with the start-up's message box up, in a window under Xvfb.
kv_test(dialog_signal_test SOURCES dialog_signal_test.cpp MODULES base PROGRAM XVFB TIMEOUT 600)
if(TARGET dialog_signal_test)
  target_link_libraries(dialog_signal_test PRIVATE X11 Xtst)
endif()
# Files the game did not write in a card folder, met by the whole program
# run headless: a save among them, and a folder full of them.
kv_test(card_folder_files_test SOURCES card_folder_files_test.cpp scenario_play.cpp whole_disc.cpp
  ${KV_GAME_DATA_SOURCES} MODULES ALL PROGRAM WATCHED COST 600)
