# The memory-card dialog on the runtime's folder-backed cards with instant
# card timing; buttons, help texts, message loads, the mode modules' widget
# rebuilds and mark-file panel, the music and failing card transfers through wraps.
kv_game_test(card_dialog_test SOURCES card_dialog_test.cpp
  WRAP pad_update update_help_text load_front_texts load_title_art time_attack_items versus_items serial_link_items
       garage_setup_car_items update_link_state seq_silence seq_start seq_fade_to card_format_slot file_write
       file_read poll_card emblem_work_list
  ENV "NUBO_CARD_TIMING=instant")
# The dialog at its start menu and at a status text as pictures.
kv_picture_test(card_dialog_picture_test SOURCES card_dialog_picture_test.cpp WRAP Nubo_ChargeCycles
  ENV "NUBO_CARD_TIMING=instant")
